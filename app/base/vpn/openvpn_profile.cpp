/*
 * Reads the profile text out of a node's outbound and bases the other answers on it.
 * buildOpenVpnConfigText is the one reader of the JSON and reports failure as an empty string;
 * hasUsableOpenVpnConfig tests that result, and resolveConnectFamily asks it only when the
 * protocol alone does not decide. openVpnConfigDigest works apart from these, on profile text the
 * caller already has.
 */
#include "app/base/vpn/openvpn_profile.h"

#include "app/base/protocols/link_text.h"

#include <iostream>
#include <vector>

namespace korvanta::app {
namespace {

using link_text::trim;

bool isBlank(std::string_view text) { return trim(text).empty(); }

// "[a, b]": the keys of an object, or "[]" for anything else.
std::string keyList(const Json& value) {
  // Gives key names without their values, because settings can hold the whole profile and this
  // text goes to stderr.
  std::string text = "[";
  if (value.is_object()) {
    bool first = true;
    for (const auto& item : value.items()) {
      if (!first) text += ", ";
      text += item.key();
      first = false;
    }
  }
  return text + "]";
}

// With NDEBUG defined the body is empty, hence the maybe_unused. Callers still write the argument
// expression, so it must have no side effects that matter.
void debugLine([[maybe_unused]] const std::string& line) {
#ifndef NDEBUG
  std::cerr << line << '\n';
#endif
}

const char* boolText(bool value) { return value ? "true" : "false"; }

bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

}  // namespace

std::string buildOpenVpnConfigText(const Json& outbound) {
  const Json* settings = nullptr;
  if (outbound.is_object()) {
    const auto it = outbound.find("settings");
    if (it != outbound.end() && it->is_object()) settings = &*it;
  }
  if (settings == nullptr) {
    debugLine("buildOpenVpnConfigText: outbound has no settings map; keys=" + keyList(outbound));
    return "";
  }
  const auto text = settings->find("ovpnText");
  // is_string() has to come before get_ref, which throws on another type. Trimming serves the
  // blank test alone; the text is returned exactly as stored.
  if (text != settings->end() && text->is_string() && !isBlank(text->get_ref<const std::string&>()))
    return text->get<std::string>();
  debugLine("buildOpenVpnConfigText: settings.ovpnText missing/empty; keys=" + keyList(*settings));
  return "";
}

bool hasUsableOpenVpnConfig(const Json& outbound) {
  return !isBlank(buildOpenVpnConfigText(outbound));
}

VpnProtocolFamily resolveConnectFamily(VpnProtocol protocol, const Json& outbound,
                                       VpnProtocolFamily preferred) {
  if (protocol == VpnProtocol::openvpn) return VpnProtocolFamily::openvpn;
  // The preference is not binding: a node without a usable profile falls through to xray even when
  // openvpn is preferred.
  if (preferred == VpnProtocolFamily::openvpn && hasUsableOpenVpnConfig(outbound))
    return VpnProtocolFamily::openvpn;
  return VpnProtocolFamily::xray;
}

std::string openVpnConfigDigest(std::string_view profile) {
  if (isBlank(profile)) return "<empty ovpn>";

  constexpr std::size_t kKeptLines = 12;
  std::size_t lineCount = 0;
  std::vector<std::string_view> kept;
  std::string_view rest = profile;
  // The loop runs once more after the last newline, so "a\nb\n" counts as 3 lines, the third being
  // empty. It goes on after kept is full because lineCount covers the whole profile.
  while (true) {
    const auto newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    ++lineCount;
    line = trim(line);
    if (!line.empty() && line.front() != '<' && kept.size() < kKeptLines) kept.push_back(line);
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }

  std::string digest = std::to_string(lineCount) + " lines | ca=" +
                       boolText(contains(profile, "<ca>")) +
                       " cert=" + boolText(contains(profile, "<cert>")) +
                       " key=" + boolText(contains(profile, "<key>")) +
                       " tlsCrypt=" + boolText(contains(profile, "<tls-crypt>")) +
                       " tlsAuth=" + boolText(contains(profile, "<tls-auth>")) + " | ";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) digest += ' ';
    digest += kept[i];
  }
  return digest;
}

}  // namespace korvanta::app
