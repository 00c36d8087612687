// The allow-list filter for downloaded profiles: what stays, what goes (and why), and
// which profiles are refused whole.

#include "runner/vpn/openvpn_directive_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/vpn/openvpn_profile_prepare.h"

namespace korvanta {
namespace {

using namespace std::string_literals;

// A minimal client profile the filter keeps as it is (7 lines).
const std::string kClient =
    "client\ndev tun\nremote 10.201.0.1 1194\nnobind\n<ca>\nCERT\n</ca>\n";
constexpr int kClientLines = 7;

std::vector<std::string> droppedNames(const FilteredProfile& filtered) {
  std::vector<std::string> names;
  for (const std::string& entry : filtered.dropped) names.push_back(entry.substr(0, entry.find(" on line")));
  return names;
}

struct DroppedCase {
  // A std::string rather than a char pointer, because one case carries a NUL byte after "up" that
  // would otherwise end the text there. No final newline is given; the loop adds it.
  std::string lines;                // added after the client profile
  std::vector<std::string> dropped;  // the subjects of the dropped entries
};

// Each row is dropped without the profile being refused. The expected names also pin how far
// spellings are unwrapped: quotes and leading dashes of a plain line go ("--plugin" is reported as
// 'plugin'), a word behind "setenv opt" keeps its dashes ('--up'), and only one "setenv opt" is
// peeled off, so a doubled one is reported as 'setenv'. Names match case-sensitively, which is why
// PLUGIN is reported in capitals.
TEST(OpenVpnDirectiveFilter, DropsWhatAClientDoesNotNeed) {
  const std::vector<DroppedCase> cases = {
      // Programs, plug-ins and libraries, in OpenVPN's other spellings too.
      {"plugin /usr/lib/x86_64-linux-gnu/openvpn/plugins/openvpn-plugin-down-root.so /bin/sh",
       {"'plugin'"}},
      {"--plugin x.so", {"'plugin'"}},
      {"\"plugin\" x.so", {"'plugin'"}},
      {"'up' /x", {"'up'"}},
      {"setenv opt up /x", {"'up'"}},
      {"setenv opt --up /x", {"'--up'"}},
      {"setenv opt setenv opt writepid /x", {"'setenv'"}},
      {"PLUGIN x.so", {"'PLUGIN'"}},
      {"script-security 2", {"'script-security'"}},
      {"show-pkcs11-ids /tmp/evil.so", {"'show-pkcs11-ids'"}},
      {"pkcs11-providers /tmp/evil.so", {"'pkcs11-providers'"}},
      {"engine dynamic", {"'engine'"}},
      {"ignore-unknown-option memstats", {"'ignore-unknown-option'"}},
      // Files of the machine, read or written as root.
      {"memstats /etc/passwd", {"'memstats'"}},
      {"--memstats /etc/passwd", {"'memstats'"}},
      {"tls-export-cert /etc", {"'tls-export-cert'"}},
      {"writepid /etc/shadow", {"'writepid'"}},
      {"status /tmp/s 1", {"'status'"}},
      {"log-append /root/.bashrc", {"'log-append'"}},
      {"ca /etc/ssl/ca.pem", {"'ca'"}},
      {"tls-auth /root/ta.key 1", {"'tls-auth'"}},
      {"auth-user-pass /root/creds.txt", {"'auth-user-pass'"}},
      {"http-proxy proxy.example 8080 /root/auth.txt", {"'http-proxy'"}},
      {"socks-proxy proxy.example 1080 /root/auth.txt", {"'socks-proxy'"}},
      {"config /etc/other.conf", {"'config'"}},
      {"cd /", {"'cd'"}},
      // Devices and addresses the host owns, and the privilege drop that would stop
      // OpenVPN from undoing its routes.
      {"dev-node /dev/sda", {"'dev-node'"}},
      {"ifconfig 10.66.0.1 10.66.0.2", {"'ifconfig'"}},
      {"local 0.0.0.0", {"'local'"}},
      {"user nobody\ngroup nogroup", {"'user'", "'group'"}},
      {"management 0.0.0.0 7505", {"'management'"}},
      // Blocks and lines OpenVPN would read differently from a plain reader.
      {"<up>\n/bin/sh\n</up>", {"inline block <up>"}},
      {"<dh>\nDH\n</dh>", {"inline block <dh>"}},
      {"<connection>\nremote a 1194\nplugin x.so\n</connection>", {"'plugin'"}},
      {"<connection>\n<ca>\nX\n</ca>\n</connection>", {"inline block <ca>"}},
      {"<connection>\n<up>\n/bin/sh\n</connection>\nup /x", {"inline block <up>", "'up'"}},
      {"<connection>\n<connection>\nremote a\n</connection>\nup /x",
       {"inline block <connection>", "'up'"}},
      {"setenv X " + std::string(250, 'A') + "up /x", {"an unreadable line"}},
      {"up\0 /x"s, {"an unreadable line"}},
      {"up \"/x", {"an unreadable line"}},
      {"proto quic", {"'proto'"}},
  };
  for (const DroppedCase& c : cases) {
    SCOPED_TRACE(c.lines);
    // The closing "verb 3" is a marker behind the tested lines. It must survive even after an
    // unclosed nested block such as <up> inside <connection>, where a reader that waited for </up>
    // would swallow the rest of the profile.
    const FilteredProfile filtered = FilterOpenVpnProfile(kClient + c.lines + "\nverb 3\n");
    EXPECT_FALSE(filtered.refused()) << filtered.refusal;
    // The whole list is compared in file order, so an additional drop fails the case as much as a
    // missing one. In the row with an unclosed <up>, the "up /x" after </connection> must show up
    // as an entry of its own.
    EXPECT_EQ(droppedNames(filtered), c.dropped);
    // The kept text holds none of the dropped words, only the client profile around them.
    EXPECT_TRUE(filtered.text.starts_with(kClient));
    // Only the two ends are checked, not the whole text, since a <connection> case may rightly
    // leave its harmless lines in between.
    EXPECT_TRUE(filtered.text.ends_with("verb 3\n"));
    // These fragments must not occur in kClient or in "verb 3", or every case would fail. The
    // search is case-sensitive and literal, so PLUGIN or a quoted 'up' is covered by the list of
    // drops above instead.
    for (const char* word : {"plugin", "memstats", "up /x", "/etc", "/root", "/bin/sh"})
      EXPECT_EQ(filtered.text.find(word), std::string::npos) << word;
  }
}

TEST(OpenVpnDirectiveFilter, EveryDropNamesItsLineAndReason) {
  const FilteredProfile filtered = FilterOpenVpnProfile(kClient + "memstats /x\nverb 3\nup /y\n");
  EXPECT_EQ(filtered.dropped,
            (std::vector<std::string>{
                "'memstats' on line " + std::to_string(kClientLines + 1) + ": not a client directive",
                "'up' on line " + std::to_string(kClientLines + 3) + ": not a client directive"}));
}

// Collects spellings that have to pass unchanged, among them a CR LF line end, leading dashes, a
// comment that mentions up, a harmless "setenv opt" and a <connection> block. The "up /x" inside
// <ca> must stay too, because the content of an inline block is data and not directives.
TEST(OpenVpnDirectiveFilter, KeepsProfilesAsProvidersWriteThem) {
  const std::string profile =
      "client\r\n"
      "dev tun\n"
      "proto udp\n"
      "remote vpn1.example 1194\n"
      "remote 203.0.113.7 443 tcp-client\n"
      "remote-random\n"
      "resolv-retry infinite\n"
      "nobind\n"
      "persist-key\n"
      "persist-tun\n"
      "remote-cert-tls server\n"
      "verify-x509-name server_abc name\n"
      "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\n"
      "cipher AES-256-CBC\n"
      "auth SHA512\n"
      "tls-version-min 1.2\n"
      "key-direction 1\n"
      "auth-user-pass\n"
      "auth-nocache\n"
      "compress lz4-v2\n"
      "tun-mtu 1500\n"
      "mssfix 1450\n"
      "keepalive 10 60\n"
      "redirect-gateway def1 bypass-dhcp\n"
      "route 192.168.7.0 255.255.255.0 net_gateway\n"
      "pull-filter ignore \"route-ipv6\"\n"
      "http-proxy proxy.example 8080 auto\n"
      "setenv CLIENT_CERT 0\n"
      "setenv opt block-outside-dns\n"
      "--verb 3\n"
      "# up /commented/out\n"
      "\n"
      "<connection>\nremote vpn2.example 1194 udp\nexplicit-exit-notify 2\n</connection>\n"
      "<ca>\n-----BEGIN CERTIFICATE-----\nup /x\n-----END CERTIFICATE-----\n</ca>\n"
      "<cert>\nCERT\n</cert>\n<key>\nKEY\n</key>\n"
      "<tls-auth>\nKEY\n</tls-auth>\n<tls-crypt>\nKEY\n</tls-crypt>\n"
      "<auth-user-pass>\nuser\npass\n</auth-user-pass>\n";
  const FilteredProfile filtered = FilterOpenVpnProfile(profile);
  EXPECT_FALSE(filtered.refused()) << filtered.refusal;
  // Compares byte for byte, so a filter that normalised line ends, quotes, dashes or blank lines
  // would fail here even if the meaning stayed the same.
  EXPECT_EQ(filtered.text, profile);
  EXPECT_TRUE(filtered.dropped.empty());
}

// One profile that must be refused as a whole. Unlike in DroppedCase the profile is complete,
// because several cases need client, nobind or the CA to be absent.
struct RefusedCase {
  std::string name;
  std::string profile;
  std::string reason;  // a part of the refusal text
};

// Each case is built to fail for a single reason. NoCrypto has nobind, so its port line is not the
// cause; what it lacks is a client directive. A client line inside <connection> does not count as
// one for the profile, and a ca line naming a file does not count as a CA. TooLarge exceeds the
// limit by the length of kClient, though the added bytes are only a comment.
TEST(OpenVpnDirectiveFilter, RefusesWhatIsNoVerifyingTlsClient) {
  const std::vector<RefusedCase> cases = {
      {"TcpServer", kClient + "proto tcp-server\n", "'tcp-server' 会让 OpenVPN 监听连接"},
      {"ServerInRemote", kClient + "remote 10.0.0.1 443 tcp6-server\n", "监听连接"},
      {"ServerInConnection", kClient + "<connection>\nproto tcp4-server\n</connection>\n",
       "监听连接"},
      {"ModeServer", kClient + "mode server\n", "'mode' 让 OpenVPN 以服务器模式运行"},
      {"TlsServer", kClient + "tls-server\n", "服务器模式"},
      {"ServerBehindSetenv", kClient + "setenv opt server 10.8.0.0 255.255.255.0\n", "服务器模式"},
      {"StaticKeyBlock", kClient + "<secret>\nKEY\n</secret>\n", "静态密钥"},
      {"StaticKeyFile", kClient + "secret /etc/key\n", "静态密钥"},
      {"PortWithoutNobind", "client\nremote a\nport 4443\n<ca>\nX\n</ca>\n",
       "第 3 行的 'port' 没有 'nobind'"},
      {"LportWithoutNobind", "client\nremote a\n<connection>\nlport 4443\n</connection>\n<ca>\nX\n</ca>\n",
       "'lport' 没有 'nobind'"},
      {"NoCrypto", "remote 10.0.0.1\nport 4443\nnobind\nifconfig 10.66.0.1 10.66.0.2\n",
       "不是 TLS 客户端"},
      {"ClientOnlyInConnection", "<connection>\nclient\n</connection>\n<ca>\nX\n</ca>\n",
       "不是 TLS 客户端"},
      {"NoCa", "client\nremote a\n", "缺少验证服务器的 CA 证书"},
      {"CaOnlyAsFile", "client\nremote a\nca /etc/ssl/ca.pem\n", "缺少验证服务器的 CA 证书"},
      {"TooLarge", kClient + std::string(kMaxOpenVpnProfileBytes, '#'), "超过 262144 字节的上限"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FilteredProfile filtered = FilterOpenVpnProfile(c.profile);
    // The checks below read the refusal text, which says nothing useful for an accepted profile. A
    // failure here ends the test, so later cases are not run.
    ASSERT_TRUE(filtered.refused());
    EXPECT_TRUE(filtered.refusal.starts_with(kUnsupportedProfile)) << filtered.refusal;
    // Looks for a part of the text only, so the wording around the reason may change without
    // touching the table.
    EXPECT_NE(filtered.refusal.find(c.reason), std::string::npos) << filtered.refusal;
  }
}

// The same profile without the fingerprint is the NoCa case above and is refused. The fingerprint
// stands in for the CA both as a directive and as an inline block, and tls-client is accepted in
// place of client.
TEST(OpenVpnDirectiveFilter, PeerFingerprintVerifiesTheServerToo) {
  EXPECT_FALSE(FilterOpenVpnProfile("client\nremote a\npeer-fingerprint AB:CD\n").refused());
  EXPECT_FALSE(
      FilterOpenVpnProfile("tls-client\nremote a\n<peer-fingerprint>\nAB:CD\n</peer-fingerprint>\n")
          .refused());
}

TEST(OpenVpnDirectiveFilter, AByteOrderMarkIsReadAsOpenVpnReadsIt) {
  // OpenVPN skips the mark before line 1, so the line is a directive like any other.
  const FilteredProfile onPlugin = FilterOpenVpnProfile("\xEF\xBB\xBFplugin x.so /bin/sh\n" + kClient);
  // The reported name carries no mark. Had the mark been taken as part of the word, the line would
  // be dropped under another name and this comparison would fail.
  EXPECT_EQ(droppedNames(onPlugin), std::vector<std::string>{"'plugin'"});
  EXPECT_EQ(onPlugin.text, kClient);

  const FilteredProfile onClient = FilterOpenVpnProfile("\xEF\xBB\xBF" + kClient);
  EXPECT_FALSE(onClient.refused()) << onClient.refusal;
  // The mark is removed from the kept text as well, so the output equals kClient exactly.
  EXPECT_EQ(onClient.text, kClient);

  // Anywhere else it is part of the word, which is no directive.
  const FilteredProfile later = FilterOpenVpnProfile(kClient + "\xEF\xBB\xBFverb 3\n");
  EXPECT_EQ(later.text, kClient);
  EXPECT_EQ(later.dropped.size(), 1u);
}

TEST(OpenVpnProfilePrepare, WhatTheHostGivesOpenVpn) {
  // This profile names no device, so "dev tun" is added at the end. The addition brings its own
  // newline in front, which shows as an empty line because the profile already ended with one.
  const PreparedProfile plain = PrepareOpenVpnProfile("client\nremote a\n<ca>\nX\n</ca>\n");
  EXPECT_TRUE(plain.usable());
  EXPECT_EQ(plain.text, "client\nremote a\n<ca>\nX\n</ca>\n\ndev tun\n");

  // The literal is split after the mark because the letters d and e are hex digits: written in one
  // piece, \xBF would go on into "de" and no longer be a single byte. The case shows that the
  // device is recognised behind a mark.
  const PreparedProfile withMark =
      PrepareOpenVpnProfile("\xEF\xBB\xBF" "dev tap\nclient\n<ca>\nX\n</ca>\n");
  EXPECT_EQ(withMark.error, Layer2ProfileText("tap"));
  EXPECT_TRUE(withMark.text.empty());

  // Combines a line that is merely dropped with one that refuses the profile. The refusal wins and
  // leaves no text to run, yet both added lines are still listed as dropped.
  const PreparedProfile hostile =
      PrepareOpenVpnProfile(kClient + "memstats /etc/passwd\nproto tcp-server\n");
  EXPECT_FALSE(hostile.usable());
  EXPECT_TRUE(hostile.text.empty());
  EXPECT_TRUE(hostile.error.starts_with(kUnsupportedProfile));
  EXPECT_EQ(hostile.dropped.size(), 2u);

  // One byte over the limit, the smallest size that has to be refused.
  const PreparedProfile huge = PrepareOpenVpnProfile(std::string(kMaxOpenVpnProfileBytes + 1, '#'));
  EXPECT_FALSE(huge.usable());
  EXPECT_NE(huge.error.find("上限"), std::string::npos);
}

}  // namespace
}  // namespace korvanta
