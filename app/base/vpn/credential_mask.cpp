#include "app/base/vpn/credential_mask.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>

#include "app/base/core/json.h"

namespace korvanta::app {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Keys whose values authenticate a user or decrypt traffic. Any key ending in "key"
// (privateKey, publicKey, presharedKey, key) counts too.
bool isCredentialKey(std::string_view key) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "password", "passwd",  "pass",   "id",     "uuid",  "psk",
      "secret",   "token",   "auth",   "shortid", "seed", "obfs-password"};
  const std::string k = lowered(key);
  if (std::find(kNames.begin(), kNames.end(), k) != kNames.end()) return true;
  return k.size() >= 3 && k.compare(k.size() - 3, 3, "key") == 0;
}

void maskJson(Json& value) {
  if (value.is_object()) {
    for (auto& [key, item] : value.items()) {
      if (isCredentialKey(key) && !item.is_object() && !item.is_array()) {
        item = std::string(kMaskedValue);
      } else {
        maskJson(item);
      }
    }
  } else if (value.is_array()) {
    for (Json& item : value) maskJson(item);
  }
}

std::string maskText(std::string text) {
  // Inline OpenVPN blocks: everything between the opening and the closing tag.
  static const std::regex kBlock(
      R"(<(key|tls-auth|tls-crypt|tls-crypt-v2|secret|auth-user-pass|pkcs12)>[\s\S]*?</\1>)",
      std::regex::icase);
  text = std::regex_replace(text, kBlock, "<$1>" + std::string(kMaskedValue) + "</$1>");
  // "key: value" / "key = value" / "key=value" lines and query parameters.
  static const std::regex kPair(
      R"(((?:^|[\s,;&?{"'])(?:password|passwd|pass|uuid|id|psk|secret|token|auth|[a-z]*key)["']?\s*[:=]\s*["']?)([^"',;&\s}]+))",
      std::regex::icase);
  return std::regex_replace(text, kPair, "$1" + std::string(kMaskedValue));
}

}  // namespace

std::string maskCredentials(std::string_view configuration) {
  Json document = Json::parse(configuration, nullptr, /*allow_exceptions=*/false);
  if (!document.is_discarded() && (document.is_object() || document.is_array())) {
    maskJson(document);
    return document.dump();
  }
  return maskText(std::string(configuration));
}

}  // namespace korvanta::app
