#include "runner/vpn/openvpn_directive_filter.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "runner/vpn/openvpn_profile_lines.h"

namespace korvanta {

namespace {

// Directives a client profile may carry, as OpenVPN spells them (it matches names case
// by case). Each takes plain values only; those that could name a file are checked
// in dropReason.
constexpr std::string_view kClientDirectives[] = {
    // the role
    "client", "tls-client", "pull", "nobind", "dev", "dev-type", "topology",
    // where to connect, and how
    "remote", "remote-random", "remote-random-hostname", "resolv-retry", "proto", "proto-force",
    "port", "lport", "rport", "float", "connect-retry", "connect-retry-max", "connect-timeout",
    "server-poll-timeout", "explicit-exit-notify", "http-proxy", "http-proxy-option",
    "socks-proxy",
    // data channel and TLS
    "cipher", "data-ciphers", "data-ciphers-fallback", "ncp-ciphers", "auth", "tls-cipher",
    "tls-ciphersuites", "tls-groups", "tls-cert-profile", "tls-version-min", "tls-version-max",
    "key-direction", "remote-cert-tls", "remote-cert-ku", "remote-cert-eku", "ns-cert-type",
    "verify-x509-name", "peer-fingerprint", "tls-timeout", "hand-window", "tran-window",
    "reneg-sec", "reneg-bytes", "reneg-pkts", "replay-window", "mute-replay-warnings",
    "auth-user-pass", "auth-nocache", "auth-retry", "push-peer-info",
    // compression and MTU
    "comp-lzo", "compress", "allow-compression", "comp-noadapt", "tun-mtu", "tun-mtu-extra",
    "link-mtu", "mssfix", "fragment", "mtu-disc", "sndbuf", "rcvbuf", "fast-io", "txqueuelen",
    // keepalive and retries
    "keepalive", "ping", "ping-restart", "ping-exit", "ping-timer-rem", "inactive",
    "persist-key", "persist-tun", "persist-remote-ip", "persist-local-ip",
    // routing and what the server may push
    "redirect-gateway", "redirect-private", "route", "route-ipv6", "route-gateway",
    "route-metric", "route-delay", "route-nopull", "pull-filter", "dhcp-option",
    "block-outside-dns", "ifconfig-nowarn", "tun-ipv6",
    // messages
    "verb", "mute", "setenv",
};

// What OpenVPN takes inside a <connection> block (the rest it refuses there).
constexpr std::string_view kConnectionDirectives[] = {
    "remote", "proto", "port", "lport", "rport", "nobind", "float", "connect-retry",
    "connect-timeout", "explicit-exit-notify", "http-proxy", "http-proxy-option", "socks-proxy",
    "link-mtu", "tun-mtu", "tun-mtu-extra", "mssfix", "fragment",
};

// Inline blocks that carry data (key material, credentials, fingerprints).
constexpr std::string_view kDataBlocks[] = {
    "ca",         "cert",        "key",  "tls-auth",        "tls-crypt",         "tls-crypt-v2",
    "pkcs12",     "extra-certs", "crl-verify", "auth-user-pass", "http-proxy-user-pass",
    "peer-fingerprint",
};

// Key material OpenVPN would otherwise read from a file of the machine.
constexpr std::string_view kInlineOnly[] = {
    "ca", "cert", "key", "tls-auth", "tls-crypt", "tls-crypt-v2", "pkcs12", "extra-certs",
    "crl-verify",
};

constexpr std::string_view kClientProtocols[] = {
    "udp", "udp4", "udp6", "tcp", "tcp4", "tcp6", "tcp-client", "tcp4-client", "tcp6-client",
};

// Directives that make OpenVPN a server, whatever else the profile says.
constexpr std::string_view kServerDirectives[] = {
    "tls-server", "server", "server-ipv6", "server-bridge",
};

constexpr std::string_view kConnectionBlock = "connection";
constexpr std::string_view kStaticKey = "secret";

template <std::size_t N>
bool contains(const std::string_view (&list)[N], std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string lineText(std::size_t number) { return "第 " + std::to_string(number) + " 行"; }

// "setenv opt X …" makes OpenVPN take X … for a directive of its own (once; a second
// "setenv opt" is an ordinary setenv of a variable named "opt").
std::vector<std::string> effectiveWords(std::vector<std::string> words) {
  if (words.size() >= 3 && words[0] == "setenv" && words[1] == "opt")
    words.erase(words.begin(), words.begin() + 2);
  return words;
}

// True when the argument at `index` is present and is not one of `notFiles`.
bool fileArgument(const std::vector<std::string>& words, std::size_t index,
                  std::initializer_list<std::string_view> notFiles) {
  if (words.size() <= index) return false;
  return std::find(notFiles.begin(), notFiles.end(), words[index]) == notFiles.end();
}

// Why an allowed directive is still dropped for its arguments; nullopt keeps it.
std::optional<std::string> dropReason(const std::vector<std::string>& words) {
  const std::string& name = words[0];
  if (name == "auth-user-pass" && words.size() > 1)
    return "reads credentials from a file; only the bare form (asked over management) is taken";
  // http-proxy server port [authfile|auto|auto-nct] [method]; socks-proxy server port [authfile]
  if (name == "http-proxy" && fileArgument(words, 3, {"auto", "auto-nct"}))
    return "reads proxy credentials from a file";
  if (name == "socks-proxy" && words.size() > 3) return "reads proxy credentials from a file";
  if (name == "setenv" && (words.size() > 3 || (words.size() > 1 && words[1] == "opt")))
    return "not a plain variable";
  return std::nullopt;
}

// What a directive of the profile tells about it as a whole.
struct ProfileTraits {
  bool tlsClient = false;
  bool verifiesServer = false;
  bool noBind = false;
  std::optional<std::string> localPort;  // the first port/lport line, for the refusal
  std::string refusal;                   // the first reason to refuse
};

void refuse(ProfileTraits& traits, std::string reason) {
  if (traits.refusal.empty()) traits.refusal = std::move(reason);
}

// The protocol a directive names: proto's value, or remote's fourth word.
const std::string* protocolWord(const std::vector<std::string>& words) {
  if (words[0] == "proto" && words.size() > 1) return &words[1];
  if (words[0] == "remote" && words.size() > 3) return &words[3];
  return nullptr;
}

// A protocol a client uses (kept), a listener (refused), or unknown (dropped).
enum class Protocol { Client, Listener, Unknown };
Protocol protocolKind(std::string_view value) {
  if (contains(kClientProtocols, value)) return Protocol::Client;
  if (value.ends_with("-server")) return Protocol::Listener;
  return Protocol::Unknown;
}

class Filter {
 public:
  FilteredProfile run(std::string_view profile) {
    for (const ProfileLine& line : ReadProfileLines(profile)) {
      if (keep(line)) {
        result_.text.append(line.text);
        result_.text += '\n';
      }
    }
    if (traits_.localPort && !traits_.noBind)
      refuse(traits_, *traits_.localPort + " 没有 'nobind' 时会让 OpenVPN 监听本地端口");
    if (!traits_.tlsClient) refuse(traits_, "不是 TLS 客户端（缺少 'client' 或 'tls-client'）");
    if (!traits_.verifiesServer)
      refuse(traits_, "缺少验证服务器的 CA 证书（<ca> 内联块或 'peer-fingerprint'）");
    if (!traits_.refusal.empty()) result_.refusal = std::string(kUnsupportedProfile) + traits_.refusal;
    return std::move(result_);
  }

 private:
  void drop(const std::string& subject, const ProfileLine& line, const std::string& reason) {
    result_.dropped.push_back(subject + " on line " + std::to_string(line.number) + ": " + reason);
  }

  bool keep(const ProfileLine& line) {
    bool& dropping = line.inConnection ? droppingInnerBlock_ : droppingBlock_;
    switch (line.kind) {
      case ProfileLine::Kind::Blank:
        return true;
      case ProfileLine::Kind::Unreadable:
        drop("an unreadable line", line, "too long, a NUL byte, or quoting OpenVPN refuses");
        return false;
      case ProfileLine::Kind::Directive:
        return keepDirective(line);
      case ProfileLine::Kind::BlockOpen:
        if (keepBlock(line)) return true;
        dropping = true;
        return false;
      case ProfileLine::Kind::BlockData:
        return !dropping;
      case ProfileLine::Kind::BlockClose: {
        const bool kept = !dropping;
        dropping = false;
        // The end of <connection> also ends any block opened inside it.
        if (!line.inConnection && line.block == kConnectionBlock) droppingInnerBlock_ = false;
        return kept;
      }
    }
    return false;
  }

  bool keepBlock(const ProfileLine& line) {
    const std::string subject = "inline block <" + line.block + ">";
    if (line.block == kStaticKey) {
      refuse(traits_, lineText(line.number) + "的 <secret> 是静态密钥，不是 TLS");
      drop(subject, line, "a static key");
      return false;
    }
    if (line.inConnection) {
      drop(subject, line, "not allowed inside <connection>");
      return false;
    }
    if (line.block == kConnectionBlock) return true;
    if (!contains(kDataBlocks, line.block)) {
      drop(subject, line, "not a client profile's block");
      return false;
    }
    if (line.block == "ca" || line.block == "peer-fingerprint") traits_.verifiesServer = true;
    return true;
  }

  bool keepDirective(const ProfileLine& line) {
    const std::vector<std::string> words = effectiveWords(line.words);
    const std::string& name = words[0];
    noteRefusals(words, line);
    if (contains(kInlineOnly, name)) {
      drop(quoted(name), line, "names a file; key material is taken inline only");
      return false;
    }
    if (line.inConnection ? !contains(kConnectionDirectives, name)
                          : !contains(kClientDirectives, name)) {
      drop(quoted(name), line,
           line.inConnection ? "not allowed inside <connection>" : "not a client directive");
      return false;
    }
    if (const std::optional<std::string> reason = dropReason(words)) {
      drop(quoted(name), line, *reason);
      return false;
    }
    if (const std::string* protocol = protocolWord(words);
        protocol && protocolKind(*protocol) != Protocol::Client) {
      drop(quoted(name), line,
           (protocolKind(*protocol) == Protocol::Listener ? "listens for connections: "
                                                          : "unknown protocol ") +
               quoted(*protocol));
      return false;
    }
    noteTraits(words, line);
    return true;
  }

  // Refusals look at every directive, kept or not: a server role is never half-dropped.
  void noteRefusals(const std::vector<std::string>& words, const ProfileLine& line) {
    const std::string& name = words[0];
    const std::string where = lineText(line.number) + "的 " + quoted(name);
    if (contains(kServerDirectives, name) ||
        (name == "mode" && words.size() > 1 && words[1] == "server"))
      refuse(traits_, where + " 让 OpenVPN 以服务器模式运行");
    if (name == kStaticKey) refuse(traits_, where + " 是静态密钥，不是 TLS");
    if (const std::string* protocol = protocolWord(words);
        protocol && protocolKind(*protocol) == Protocol::Listener)
      refuse(traits_, lineText(line.number) + "的协议 " + quoted(*protocol) + " 会让 OpenVPN 监听连接");
  }

  void noteTraits(const std::vector<std::string>& words, const ProfileLine& line) {
    const std::string& name = words[0];
    if (!line.inConnection && (name == "client" || name == "tls-client")) traits_.tlsClient = true;
    if (name == "peer-fingerprint" && words.size() > 1) traits_.verifiesServer = true;
    if (name == "nobind") traits_.noBind = true;
    if ((name == "port" || name == "lport") && !traits_.localPort)
      traits_.localPort = lineText(line.number) + "的 " + quoted(name);
  }

  FilteredProfile result_;
  ProfileTraits traits_;
  // Whether the open block (at the top level, and inside <connection>) is being dropped.
  bool droppingBlock_ = false;
  bool droppingInnerBlock_ = false;
};

}  // namespace

FilteredProfile FilterOpenVpnProfile(std::string_view profile) {
  if (profile.size() > kMaxOpenVpnProfileBytes) {
    FilteredProfile result;
    result.refusal = std::string(kUnsupportedProfile) + "配置有 " + std::to_string(profile.size()) +
                     " 字节，超过 " + std::to_string(kMaxOpenVpnProfileBytes) + " 字节的上限";
    return result;
  }
  return Filter().run(profile);
}

}  // namespace korvanta
