// openvpn://BASE64(profile)#remark links: the whole .ovpn profile travels in the link.
#include <array>

#include "app/base/core/app_exception.h"
#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"
#include "app/base/protocols/json_build.h"
#include "app/base/protocols/link_anatomy.h"
#include "app/base/protocols/link_encoding.h"
#include "app/base/protocols/scheme_readers.h"
#include "channel/openvpn_profile_limit.h"

namespace korvanta::app::scheme_readers {

namespace {

constexpr std::string_view kOpenVpnScheme = "openvpn://";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Inline blocks of a profile, in the order their flags are tested.
enum Block { kCa, kCert, kKey, kTlsAuth, kTlsCrypt, kBlockCount };

// Indexed by Block, so the order must match the enum.
constexpr std::array<std::string_view, kBlockCount> kBlockNames = {"ca", "cert", "key",
                                                                   "tls-auth", "tls-crypt"};

// The initial values stand for directives the profile leaves out. `host` has no default: if it is
// still empty after the scan, readOpenVpn rejects the link.
struct ProfileSummary {
  std::string host;
  int port = 1194;
  std::string proto = "udp";
  std::string cipher = "AES-256-GCM";
  std::string auth = "SHA256";
  std::string device = "tun";
  std::array<std::string, kBlockCount> blockText;
  std::array<bool, kBlockCount> blockSeen{};
};

// A block marker line ("<ca>", "</ca>", …) opens or closes its block; false otherwise.
bool applyBlockMarker(std::string_view line, std::array<bool, kBlockCount>& open,
                      ProfileSummary& summary) {
  // The length check comes first because line[1] is read next.
  if (line.size() < 3 || line.front() != '<') return false;
  const bool closing = line[1] == '/';
  const std::string_view afterBracket = line.substr(closing ? 2 : 1);
  for (int block = 0; block < kBlockCount; ++block) {
    const std::string_view name = kBlockNames[block];
    // The ">" must follow the name directly, so "<tls-crypt-v2>" is not taken for "tls-crypt": the
    // byte after those nine characters is "-".
    if (afterBracket.size() > name.size() && afterBracket.substr(0, name.size()) == name &&
        afterBracket[name.size()] == '>') {
      open[block] = !closing;
      // Stays set after the closing marker; it records that the block occurred, while `open` tells
      // whether lines belong to it now.
      if (!closing) summary.blockSeen[block] = true;
      return true;
    }
  }
  return false;
}

// Changes A to Z only, whatever the locale; bytes of multi-byte characters pass unchanged.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// `keepBlocks` collects the text of the inline blocks, which only the outbound needs.
ProfileSummary summarise(std::string_view profile, bool keepBlocks) {
  ProfileSummary summary;
  std::array<bool, kBlockCount> open{};
  link_text::forEachLine(profile, [&](std::string_view rawLine) {
    const std::string_view line = link_text::trim(rawLine);
    // Markers are tested before block text, since otherwise a closing line would be collected as
    // content and the block would never end.
    if (applyBlockMarker(line, open, summary)) return;
    for (int block = 0; block < kBlockCount; ++block) {
      // Lines of an open block are not read as directives, even when their text is not kept. The
      // return ends this line only, not the walk.
      if (open[block]) {
        if (keepBlocks) summary.blockText[block].append(line).push_back('\n');
        return;
      }
    }
    if (line.starts_with("remote ")) {
      const auto tokens = link_text::splitOnWhitespace(line);
      // The first remote line with a host and a port wins, and later ones are ignored. "remote
      // vpn.example 443" gives port 443; a port that is not a decimal int falls back to 1194.
      if (tokens.size() >= 3 && summary.host.empty()) {
        summary.host = tokens[1];
        summary.port = link_text::parseDecimal(tokens[2]).value_or(1194);
      }
    } else if (line.starts_with("dev ")) {
      std::string device = asciiLower(link_text::trim(line.substr(4)));
      // Any other device name leaves the earlier value, "tun" at first.
      if (device == "tun" || device == "tap") summary.device = std::move(device);
    } else if (line.starts_with("proto ")) {
      // The line is already trimmed, so a match on "proto " means a value follows and the default
      // is never replaced by an empty string. The same holds for cipher and auth; for all three
      // the last line wins.
      summary.proto = link_text::trim(line.substr(6));
    } else if (line.starts_with("cipher ")) {
      summary.cipher = link_text::trim(line.substr(7));
    } else if (line.starts_with("auth ")) {
      summary.auth = link_text::trim(line.substr(5));
    }
  });
  return summary;
}

// Only assembles the checked summary; does not throw.
Json openVpnOutbound(const std::string& profile, ProfileSummary summary) {
  // Trimming drops the line feed that summarise puts after every block line. A block that never
  // occurred gives an empty string.
  const auto pem = [&](Block block) { return std::string(link_text::trim(summary.blockText[block])); };
  // tls-auth and tls-crypt keys are optional extras: null tells "no such block".
  const auto optionalPem = [&](Block block) {
    // Decided by blockSeen and not by the text, so a block that is present but empty gives "" and
    // not null.
    return summary.blockSeen[block] ? Json(pem(block)) : Json(nullptr);
  };

  Json settings = json_build::object(12);
  json_build::add(settings, "ovpnText", profile);
  json_build::add(settings, "remoteHost", summary.host);
  json_build::add(settings, "remotePort", summary.port);
  json_build::add(settings, "proto", std::move(summary.proto));
  json_build::add(settings, "cipher", std::move(summary.cipher));
  json_build::add(settings, "auth", std::move(summary.auth));
  json_build::add(settings, "devType", std::move(summary.device));
  json_build::add(settings, "caCertPem", pem(kCa));
  json_build::add(settings, "clientCertPem", pem(kCert));
  json_build::add(settings, "clientKeyPem", pem(kKey));
  json_build::add(settings, "tlsAuthKeyPem", optionalPem(kTlsAuth));
  json_build::add(settings, "tlsCryptKeyPem", optionalPem(kTlsCrypt));

  Json outbound = json_build::object(3);
  json_build::add(outbound, "tag", "proxy");
  json_build::add(outbound, "protocol", "openvpn");
  json_build::add(outbound, "settings", std::move(settings));
  return outbound;
}

}  // namespace

// The scheme is cut off by length without being compared, so the caller must pass a link that
// starts with it. `outbound` may be null when only the server's address data is wanted; it is
// written after every check has passed, so a ParseException leaves it untouched.
ParsedServer readOpenVpn(std::string_view link, Json* outbound) {
  auto [remark, encoded] = link_anatomy::splitFragment(link.substr(kOpenVpnScheme.size()));
  auto profile = link_encoding::decodeBase64Text(encoded);
  if (!profile) throw ParseException(translate("links", "OpenVPN URI base64 解析失败"));
  // The limit applies to the decoded bytes, with any byte-order mark still counted; a profile of
  // exactly the limit passes.
  if (profile->size() > kMaxOpenVpnProfileBytes)
    throw ParseException(fillArgs(translate("links", "OpenVPN 配置超过 %1 KiB 的上限"),
                                  {std::to_string(kMaxOpenVpnProfileBytes / 1024)}));
  // OpenVPN skips a byte-order mark before the first line; the stored profile goes without.
  if (profile->starts_with(kByteOrderMark)) profile->erase(0, kByteOrderMark.size());
  ProfileSummary summary = summarise(*profile, outbound != nullptr);
  if (summary.host.empty())
    throw ParseException(translate("links", "OpenVPN .ovpn 缺少 remote 指令"));

  // Copied out before the summary is moved into openVpnOutbound, because the returned server needs
  // the host as well.
  std::string host = summary.host;
  const int port = summary.port;
  if (outbound) *outbound = openVpnOutbound(*profile, std::move(summary));
  // The server's own outbound stays JSON null; the built object leaves only through the `outbound`
  // pointer.
  return ParsedServer{std::move(remark), VpnProtocol::openvpn, std::move(host), port, {}};
}

}  // namespace korvanta::app::scheme_readers
