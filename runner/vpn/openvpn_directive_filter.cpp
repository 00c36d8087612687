#include "runner/vpn/openvpn_directive_filter.h"

#include <algorithm>
#include <iterator>

#include "runner/vpn/openvpn_profile_lines.h"

namespace korvanta {

namespace {

// Directives dropped whatever their arguments.
constexpr std::string_view kAlwaysDropped[] = {
    // They run programs (the script level among them).
    "up", "down", "route-up", "route-pre-down", "ipchange", "tls-verify", "learn-address",
    "client-connect", "client-disconnect", "auth-user-pass-verify", "tls-crypt-v2-verify",
    "client-crresponse", "dns-updown", "iproute", "script-security",
    // They load code.
    "plugin", "engine", "providers", "pkcs11-providers",
    // They write or read files, or move OpenVPN to another folder.
    "log", "log-append", "syslog", "status", "writepid", "cd", "chroot", "config", "tmp-dir",
    "capath", "replay-persist", "ifconfig-pool-persist", "client-config-dir",
    "auth-gen-token-secret", "port-share",
    // They take OpenVPN out of the host's hands, or make, open or remove other devices.
    "daemon", "inetd", "dev-node", "mktun", "rmtun", "genkey",
};

// Key material that may come inline but not as a path to a file.
constexpr std::string_view kInlineOnly[] = {
    "ca",         "cert",   "key",         "tls-auth", "tls-crypt", "tls-crypt-v2", "pkcs12", "dh",
    "crl-verify", "secret", "extra-certs", "http-proxy-user-pass",
};

// Inline blocks that carry data only. <connection> is read as directives and filtered.
constexpr std::string_view kDataBlocks[] = {
    "ca",         "cert",   "key",         "tls-auth", "tls-crypt", "tls-crypt-v2", "pkcs12", "dh",
    "crl-verify", "secret", "extra-certs", "http-proxy-user-pass", "auth-user-pass",
    "peer-fingerprint",
};

constexpr std::string_view kConnectionBlock = "connection";

template <std::size_t N>
bool contains(const std::string_view (&list)[N], std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "setenv opt X ..." makes OpenVPN read X as a directive of its own. A leading "--" is
// dropped here as well, which is stricter than OpenVPN (it ignores such an X).
std::vector<std::string> effectiveWords(std::vector<std::string> words) {
  while (words.size() >= 3 && lowercase(words[0]) == "setenv" && lowercase(words[1]) == "opt")
    words.erase(words.begin(), words.begin() + 2);
  if (words[0].size() >= 3 && words[0].compare(0, 2, "--") == 0) words[0].erase(0, 2);
  return words;
}

// True when OpenVPN would take the argument at `index` for a file to read.
bool fileArgument(const std::vector<std::string>& words, std::size_t index,
                  std::initializer_list<std::string_view> notFiles) {
  if (words.size() <= index) return false;
  return std::find(notFiles.begin(), notFiles.end(), words[index]) == notFiles.end();
}

bool unsafe(const std::vector<std::string>& words) {
  const std::string name = lowercase(words[0]);
  if (contains(kAlwaysDropped, name) || name.rfind("management", 0) == 0) return true;
  if (name == "dh") return fileArgument(words, 1, {"none"});
  if (contains(kInlineOnly, name)) return words.size() > 1;
  // Without a file these ask over the management interface instead.
  if (name == "auth-user-pass" || name == "askpass") return fileArgument(words, 1, {"stdin"});
  // http-proxy server port [authfile|auto|auto-nct] [method]; socks-proxy server port [authfile]
  if (name == "http-proxy") return fileArgument(words, 3, {"auto", "auto-nct", "stdin"});
  if (name == "socks-proxy") return fileArgument(words, 3, {"stdin"});
  return false;
}

bool keptBlock(const std::string& tag, bool inConnection) {
  if (tag == kConnectionBlock) return !inConnection;
  return contains(kDataBlocks, tag);
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

FilteredProfile FilterUntrustedDirectives(std::string_view profile) {
  FilteredProfile result;
  // Whether the open block (at the top level, and inside <connection>) is being dropped.
  bool droppingBlock = false;
  bool droppingInnerBlock = false;

  for (const ProfileLine& line : ReadProfileLines(profile)) {
    const std::string where = " on line " + std::to_string(line.number);
    bool& dropping = line.inConnection ? droppingInnerBlock : droppingBlock;
    bool keep = true;
    switch (line.kind) {
      case ProfileLine::Kind::Blank:
        break;
      case ProfileLine::Kind::Unreadable:
        keep = false;
        result.dropped.push_back("an unreadable line" + where);
        break;
      case ProfileLine::Kind::Directive: {
        const std::vector<std::string> words = effectiveWords(line.words);
        if (unsafe(words)) {
          keep = false;
          result.dropped.push_back(quoted(words[0]) + where);
        }
        break;
      }
      case ProfileLine::Kind::BlockOpen:
        if (!keptBlock(line.block, line.inConnection)) {
          keep = false;
          dropping = true;
          result.dropped.push_back("inline block <" + line.block + ">" + where);
        }
        break;
      case ProfileLine::Kind::BlockData:
        keep = !dropping;
        break;
      case ProfileLine::Kind::BlockClose:
        keep = !dropping;
        dropping = false;
        // The end of <connection> also ends any block opened inside it.
        if (!line.inConnection && line.block == kConnectionBlock) droppingInnerBlock = false;
        break;
    }
    if (!keep) continue;
    result.text.append(line.text);
    result.text += '\n';
  }
  return result;
}

}  // namespace korvanta
