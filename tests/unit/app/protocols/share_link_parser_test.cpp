// Single share links of every scheme: the exact outbound, parameters, defaults, failures.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/unit/app/protocols/share_link_test_support.h"

namespace korvanta::app {
namespace {

using test::base64;
using test::expectSameJson;
using test::failureOf;
using test::parseOne;
using test::vmessLink;

// Several rules meet in this text. The device is expected in lower case (TAP gives tap), the first
// of the two remote lines wins (port 1195, not 1196), and the remote inside the tls-auth block is
// key text, not a directive. Block contents come back trimmed and with plain newlines, while
// ovpnText keeps the CRLF line ends. The case table builds both the link and the expected ovpnText
// from this constant, but its other expected fields are literals that must be edited along with
// it.
const std::string kOpenVpnProfile =
    "client\r\n"
    "dev TAP\r\n"
    "proto tcp\r\n"
    "remote vpn.example.com 1195 tcp\r\n"
    "remote backup.example.com 1196\r\n"
    "cipher AES-128-CBC\r\n"
    "auth SHA1\r\n"
    "auth-user-pass\r\n"
    "<ca>\r\n"
    "-----BEGIN CERTIFICATE-----\r\n"
    "MIIB\r\n"
    "-----END CERTIFICATE-----\r\n"
    "</ca>\r\n"
    "<tls-auth>\r\n"
    "  remote not.a.remote 1 2\r\n"
    "</tls-auth>\r\n";

// One link with the whole ParsedServer it must give. `link` and `outbound` are std::string because
// some rows join them at run time from base64() or Json::dump().
struct MainPathCase {
  const char* name;
  std::string link;
  // The decoded text after "#", except for VMess, where it is the payload's ps member and the
  // fragment is dropped.
  const char* remark;
  VpnProtocol protocol;
  const char* address;
  int port;
  std::string outbound;  // expected JSON text, key order significant
};

// Each row fixes a complete outbound, so an added, missing or reordered key fails here. Key order
// differs between schemes: VMess writes wsSettings before security, VLESS and Trojan write
// security first.
TEST(ShareLinkParser, BuildsTheExactOutboundOfEachScheme) {
  // Without sni the server name depends on the scheme: VLESS writes null, VMess takes host, Trojan
  // takes the address. In the Trojan row "+" stays a plus sign in password and remark while %40
  // becomes "@", and the empty item of alpn=h2,,http/1.1 is dropped, leaving two entries. In the
  // hysteria2 row insecure=1 still gives allowInsecure false, and the protocol is written as
  // hysteria with version 2.
  const MainPathCase cases[] = {
      {"vless reality",
       "vless://b831381d-6324-4d53-ad4f-8cda48b30811@example.com:8443?type=tcp&security=reality"
       "&sni=www.microsoft.com&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc"
       "&sid=6ba85179e30d4fc2&flow=xtls-rprx-vision&encryption=none#HK%20Node",
       "HK Node", VpnProtocol::vless, "example.com", 8443,
       R"({"tag":"proxy","protocol":"vless",
           "settings":{"vnext":[{"address":"example.com","port":8443,"users":[
             {"id":"b831381d-6324-4d53-ad4f-8cda48b30811","encryption":"none",
              "flow":"xtls-rprx-vision","level":0}]}]},
           "streamSettings":{"network":"tcp","security":"reality",
             "tlsSettings":{"serverName":"www.microsoft.com","allowInsecure":false,
                            "fingerprint":"chrome"},
             "realitySettings":{"serverName":"www.microsoft.com","fingerprint":"chrome",
               "publicKey":"SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc",
               "shortId":"6ba85179e30d4fc2","spiderX":"/"}},
           "mux":{"enabled":false,"concurrency":8}})"},
      {"vless ws tls without sni",
       "vless://id-1@host.example:8443?type=ws&security=tls&path=%2Fws&host=cdn.example"
       "#My%20Node",
       "My Node", VpnProtocol::vless, "host.example", 8443,
       R"({"tag":"proxy","protocol":"vless",
           "settings":{"vnext":[{"address":"host.example","port":8443,"users":[
             {"id":"id-1","encryption":"none","flow":"","level":0}]}]},
           "streamSettings":{"network":"ws","security":"tls",
             "wsSettings":{"path":"/ws","headers":{"Host":"cdn.example"}},
             "tlsSettings":{"serverName":null,"allowInsecure":false}},
           "mux":{"enabled":false,"concurrency":8}})"},
      {"vmess ws tls",
       vmessLink(R"({"v":"2","ps":"香港 01","add":"vm.example.com","port":443,"id":"uuid-1",
                     "aid":0,"scy":"auto","net":"ws","type":"none","host":"cdn.example.com",
                     "path":"/ray","tls":"tls"})") + "#ignored",
       "香港 01", VpnProtocol::vmess, "vm.example.com", 443,
       R"({"tag":"proxy","protocol":"vmess",
           "settings":{"vnext":[{"address":"vm.example.com","port":443,"users":[
             {"id":"uuid-1","alterId":0,"security":"auto","level":0}]}]},
           "streamSettings":{"network":"ws",
             "wsSettings":{"path":"/ray","headers":{"Host":"cdn.example.com"}},
             "security":"tls",
             "tlsSettings":{"serverName":"cdn.example.com","allowInsecure":false}}})"},
      {"trojan grpc",
       "trojan://p%40ss+word@tr.example.com:443?type=grpc&serviceName=svc&alpn=h2,,http/1.1"
       "&fp=firefox&security=none#Trojan+1",
       "Trojan+1", VpnProtocol::trojan, "tr.example.com", 443,
       R"({"tag":"proxy","protocol":"trojan",
           "settings":{"servers":[{"address":"tr.example.com","port":443,
                                   "password":"p@ss+word","level":0}]},
           "streamSettings":{"network":"grpc","security":"tls",
             "grpcSettings":{"serviceName":"svc"},
             "tlsSettings":{"serverName":"tr.example.com","allowInsecure":false,
                            "alpn":["h2","http/1.1"],"fingerprint":"firefox"}}})"},
      {"shadowsocks",
       "ss://" + base64("aes-256-gcm:secret") + "@ss.example.com:8389#SS%20One",
       "SS One", VpnProtocol::shadowsocks, "ss.example.com", 8389,
       R"({"tag":"proxy","protocol":"shadowsocks",
           "settings":{"servers":[{"address":"ss.example.com","port":8389,
             "method":"aes-256-gcm","password":"secret","level":0}]},
           "streamSettings":{"network":"tcp","security":"none"}})"},
      {"hysteria2",
       "hy2://pa%2Bss@hy.example.com:8443?sni=real.example.com&insecure=1&obfs=none#Hy",
       "Hy", VpnProtocol::hysteria2, "hy.example.com", 8443,
       R"({"tag":"proxy","protocol":"hysteria",
           "settings":{"version":2,"address":"hy.example.com","port":8443},
           "streamSettings":{"network":"hysteria","hysteriaSettings":{"version":2,"auth":"pa+ss"},
             "security":"tls",
             "tlsSettings":{"serverName":"real.example.com","allowInsecure":false}}})"},
      {"openvpn",
       "openvpn://" + base64(kOpenVpnProfile) + "#%E5%8A%9E%E5%85%AC",
       "办公", VpnProtocol::openvpn, "vpn.example.com", 1195,
       R"({"tag":"proxy","protocol":"openvpn","settings":{"ovpnText":)" +
           Json(kOpenVpnProfile).dump() +
           R"(,"remoteHost":"vpn.example.com","remotePort":1195,"proto":"tcp",
              "cipher":"AES-128-CBC","auth":"SHA1","devType":"tap",
              "caCertPem":"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----",
              "clientCertPem":"","clientKeyPem":"",
              "tlsAuthKeyPem":"remote not.a.remote 1 2","tlsCryptKeyPem":null}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The added blanks and carriage return must not reach the result: unless parseSingle trims
    // both ends, the scheme does not stand at the start and the remark ends in stray characters.
    const ParsedServer server = parseOne("  " + c.link + " \r");
    EXPECT_EQ(server.remark, c.remark);
    EXPECT_EQ(server.protocol, c.protocol);
    EXPECT_EQ(server.address, c.address);
    EXPECT_EQ(server.port, c.port);
    // The expected text is parsed and dumped again, so line breaks and indentation in the raw
    // strings do not count, but key order and number kind do: 443 and 443.0 print differently.
    expectSameJson(server.outbound, c.outbound);
  }
}

// Expected values at JSON pointers of the outbound; kMissing marks a pointer that must not
// exist.
struct PointerCase {
  const char* name;
  std::string link;
  // A value may be a whole subtree, which then has to match completely, so a surplus key inside it
  // fails.
  std::vector<std::pair<const char*, Json>> expected;
};

// Parses the link once, then looks up each pointer. Keys that no pointer names go unchecked, so
// whole objects are better compared as one subtree.
void checkPointers(const PointerCase& c) {
  SCOPED_TRACE(c.name);
  const ParsedServer server = parseOne(c.link);
  for (const auto& [pointer, value] : c.expected) {
    SCOPED_TRACE(pointer);
    // A pointer walks objects by key and arrays by index: /settings/vnext/0/port is the port of
    // the first vnext entry.
    const Json::json_pointer ptr(pointer);
    // The marker is recognised by its kind, before any lookup. Null is a different case: a key
    // that must exist with the value null takes the other branch, as serverName does for reality
    // without sni.
    if (value.is_discarded()) {
      EXPECT_FALSE(server.outbound.contains(ptr));
    } else {
      // at() throws for an absent pointer, so ASSERT stops first. It returns only from
      // checkPointers: the other pointers of this link are skipped, but the caller's next case
      // still runs.
      ASSERT_TRUE(server.outbound.contains(ptr));
      EXPECT_EQ(server.outbound.at(ptr), value);
    }
  }
}

// A discarded value is neither null nor anything Json::parse returns for valid text, so it cannot
// be mistaken for a real expected value.
const Json kMissing = Json(Json::value_t::discarded);

// {"a":{"a":…1…}}: `levels` objects inside one another.
std::string nestedObject(int levels) {
  // With levels = 2 the loop writes {"a":{"a": and the return adds 1}}, giving {"a":{"a":1}}.
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"a":)";
  return text + "1" + std::string(levels, '}');
}

// Absent and empty are not the same here: without spx the spider path is "/", as the
// exact-outbound test shows, while "spx=" leaves the key out.
TEST(ShareLinkParser, VlessParametersAndDefaults) {
  // A port that is not a number (abc) falls back to 443 instead of failing. The query reads "+" as
  // a blank, but the user id keeps its escapes, so a%40b stays as written. An extra of sixteen
  // nested objects is accepted, whereas the far deeper one in the subscription body test costs its
  // line. Reality writes tlsSettings as well, with a null serverName, while realitySettings leaves
  // absent values out.
  const PointerCase cases[] = {
      {"defaults", "vless://id@h.example:abc",
       {{"/settings/vnext/0/port", 443},
        {"/settings/vnext/0/users/0/encryption", "none"},
        {"/settings/vnext/0/users/0/flow", ""},
        {"/streamSettings", Json::parse(R"({"network":"tcp","security":"none"})")}}},
      {"grpc service name falls back to path, then grpc",
       "vless://id@h:1?type=grpc&path=p1",
       {{"/streamSettings/grpcSettings", Json::parse(R"({"serviceName":"p1"})")}}},
      {"grpc default", "vless://id@h:1?type=grpc",
       {{"/streamSettings/grpcSettings/serviceName", "grpc"}}},
      {"xhttp defaults", "vless://id@h:1?type=xhttp",
       {{"/streamSettings", Json::parse(R"({"network":"xhttp","security":"none",
          "xhttpSettings":{"path":"/"}})")}}},
      {"xhttp keeps extra as given, host and mode",
       "vless://id@h:1?type=xhttp&host=a.example&mode=auto"
       "&extra=%7B%22xmux%22%3A%7B%22maxConcurrency%22%3A%2216-32%22%7D%2C%22a%22%3Anull%7D",
       {{"/streamSettings/xhttpSettings", Json::parse(R"({"path":"/","host":"a.example",
          "mode":"auto","extra":{"xmux":{"maxConcurrency":"16-32"},"a":null}})")}}},
      {"xhttp extra sixteen levels deep",
       "vless://id@h:1?type=xhttp&extra=" + link_encoding::percentEncode(nestedObject(16)),
       {{"/streamSettings/xhttpSettings/extra", Json::parse(nestedObject(16))}}},
      {"xhttp empty mode is left out", "vless://id@h:1?type=xhttp&mode=",
       {{"/streamSettings/xhttpSettings/mode", kMissing}}},
      {"ws defaults", "vless://id@h:1?type=ws",
       {{"/streamSettings/wsSettings", Json::parse(R"({"path":"/","headers":{}})")}}},
      {"query reads + as a blank", "vless://id@h:1?type=ws&path=%2Fa+b",
       {{"/streamSettings/wsSettings/path", "/a b"}}},
      {"later duplicate wins", "vless://id@h:1?type=ws&type=grpc",
       {{"/streamSettings/network", "grpc"}, {"/streamSettings/wsSettings", kMissing}}},
      {"peer stands in for sni", "vless://id@h:1?security=tls&peer=p.example",
       {{"/streamSettings/tlsSettings/serverName", "p.example"}}},
      {"unknown network adds nothing", "vless://id@h:1?type=kcp",
       {{"/streamSettings", Json::parse(R"({"network":"kcp","security":"none"})")}}},
      {"user id is not percent-decoded", "vless://a%40b@h:1",
       {{"/settings/vnext/0/users/0/id", "a%40b"}}},
      {"reality without sni, empty spiderX", "vless://id@h:1?security=reality&pbk=K&spx=",
       {{"/streamSettings/tlsSettings/serverName", nullptr},
        {"/streamSettings/realitySettings", Json::parse(R"({"publicKey":"K"})")}}},
      {"reality keeps the spider path", "vless://id@h:1?security=reality&spx=%2Fx",
       {{"/streamSettings/realitySettings/spiderX", "/x"}}},
      {"removed xtls reads as tls", "vless://id@h:1?security=xtls&sni=s.example",
       {{"/streamSettings/security", "tls"},
        {"/streamSettings/tlsSettings",
         Json::parse(R"({"serverName":"s.example","allowInsecure":false})")},
        {"/streamSettings/realitySettings", kMissing}}},
      {"none has no tls settings", "vless://id@h:1?security=none&sni=s",
       {{"/streamSettings/tlsSettings", kMissing}}},
  };
  for (const auto& c : cases) checkPointers(c);
}

// The server name is the first one present of sni, peer and the address, so it is not null where
// VLESS would write null. Security is tls even when the link says none.
TEST(ShareLinkParser, TrojanServerNameAndTransport) {
  const PointerCase cases[] = {
      {"address when no sni", "trojan://pw@t.example:1",
       {{"/streamSettings", Json::parse(R"({"network":"tcp","security":"tls",
          "tlsSettings":{"serverName":"t.example","allowInsecure":false}})")}}},
      {"peer only", "trojan://pw@t.example:1?peer=p.example",
       {{"/streamSettings/tlsSettings/serverName", "p.example"}}},
      {"sni wins over peer", "trojan://pw@t.example:1?peer=p.example&sni=s.example",
       {{"/streamSettings/tlsSettings/serverName", "s.example"}}},
      {"ws transport, security parameter ignored",
       "trojan://pw@t.example:1?type=ws&host=h.example&security=none",
       {{"/streamSettings/security", "tls"},
        {"/streamSettings/wsSettings/headers/Host", "h.example"}}},
  };
  for (const auto& c : cases) checkPointers(c);
}

// `members` is pasted after the id, so it must be empty or start with a comma: ,"net":"ws" gives
// {"add":"v.example","port":443,"id":"u","net":"ws"}. Repeating a key overrides the base value,
// which is how the malformed-link test swaps the numeric port for a string.
std::string vmessWith(const std::string& members) {
  return vmessLink(R"({"add":"v.example","port":443,"id":"u")" + members + "}");
}

// The cipher comes from scy, or from type when scy is absent or null. Auto results from the text
// "auto" or from neither being given; the other texts tried here, chacha20-poly1305 and none, both
// become aes-128-gcm.
TEST(ShareLinkParser, VmessFieldsAndFallbacks) {
  // A null host counts as absent, so the ws headers stay empty. The server name is sni, then host,
  // then the address: the grpc row has neither of the first two and gets v.example. TLS needs the
  // JSON string "tls"; the value true and the text "reality" give none without an error.
  const PointerCase cases[] = {
      {"no scy and no type gives auto", vmessWith(""),
       {{"/settings/vnext/0/users/0/security", "auto"},
        {"/settings/vnext/0/users/0/alterId", 0},
        {"/streamSettings", Json::parse(R"({"network":"tcp","security":"none"})")}}},
      {"any other cipher gives aes-128-gcm", vmessWith(R"(,"scy":"chacha20-poly1305")"),
       {{"/settings/vnext/0/users/0/security", "aes-128-gcm"}}},
      {"type stands in for scy", vmessWith(R"(,"type":"none")"),
       {{"/settings/vnext/0/users/0/security", "aes-128-gcm"}}},
      {"null scy falls back to type", vmessWith(R"(,"scy":null,"type":"auto")"),
       {{"/settings/vnext/0/users/0/security", "auto"}}},
      {"numbers are truncated", vmessWith(R"(,"aid":64.9)"),
       {{"/settings/vnext/0/users/0/alterId", 64}}},
      {"grpc takes path as service", vmessWith(R"(,"net":"grpc","path":"svc","tls":"tls")"),
       {{"/streamSettings", Json::parse(R"({"network":"grpc","grpcSettings":{"serviceName":"svc"},
          "security":"tls","tlsSettings":{"serverName":"v.example","allowInsecure":false}})")}}},
      {"grpc default service", vmessWith(R"(,"net":"grpc")"),
       {{"/streamSettings/grpcSettings/serviceName", "grpc"}}},
      {"ws defaults", vmessWith(R"(,"net":"ws","host":null)"),
       {{"/streamSettings/wsSettings", Json::parse(R"({"path":"/","headers":{}})")}}},
      {"sni wins over host", vmessWith(R"(,"tls":"tls","sni":"s.example","host":"h.example")"),
       {{"/streamSettings/tlsSettings/serverName", "s.example"}}},
      {"a non-string tls is not tls", vmessWith(R"(,"tls":true)"),
       {{"/streamSettings/security", "none"}, {"/streamSettings/tlsSettings", kMissing}}},
      {"other tls texts are none", vmessWith(R"(,"tls":"reality")"),
       {{"/streamSettings/security", "none"}}},
  };
  for (const auto& c : cases) checkPointers(c);

  // address and uuid are read when add and id are absent, and 8080.7 is cut, not rounded, to 8080.
  // Without ps the remark is empty rather than the address.
  const ParsedServer fallbacks =
      parseOne(vmessLink(R"({"address":"alt.example","port":8080.7,"uuid":"u2"})"));
  EXPECT_EQ(fallbacks.address, "alt.example");
  EXPECT_EQ(fallbacks.port, 8080);
  EXPECT_EQ(fallbacks.remark, "");
  EXPECT_EQ(fallbacks.outbound.at("/settings/vnext/0/users/0/id"_json_pointer), "u2");
}

TEST(ShareLinkParser, ShadowsocksBothFormsGiveTheSameOutbound) {
  const ParsedServer credentialForm =
      parseOne("ss://" + base64("chacha20-ietf-poly1305:p@ss:w") + "@s.example:8443#A");
  // Here method:password@host:port is encoded as a whole, and the password holds both separators.
  // The method ends at the first ":" and the host begins after the last "@"; splitting at the
  // first "@" would leave only "p" as the password.
  const ParsedServer wholeForm =
      parseOne("ss://" + base64("chacha20-ietf-poly1305:p@ss:w@s.example:8443") + "#A");
  // Equality alone would pass if both forms were wrong in the same way, so the checks below also
  // fix the values.
  EXPECT_EQ(credentialForm.outbound, wholeForm.outbound);
  EXPECT_EQ(wholeForm.outbound.at("/settings/servers/0/password"_json_pointer), "p@ss:w");
  EXPECT_EQ(wholeForm.address, "s.example");
  EXPECT_EQ(wholeForm.port, 8443);

  // URL-safe, unpadded credential: "???~" encodes as "…Pz8/fg==" in the standard alphabet.
  std::string urlSafe = base64("aes-128-gcm:???~");
  ASSERT_TRUE(urlSafe.ends_with("Pz8/fg=="));
  // Swaps "/" for "_" and drops both "=", so 24 characters become 22, a length that is no multiple
  // of four and must still decode.
  urlSafe = urlSafe.substr(0, urlSafe.size() - 8) + "Pz8_fg";
  const ParsedServer urlSafeForm = parseOne("ss://" + urlSafe + "@s.example:1");
  EXPECT_EQ(urlSafeForm.outbound.at("/settings/servers/0/password"_json_pointer), "???~");

  // A colon belongs to neither Base64 alphabet, so this credential is read as plain text. There
  // %20 is decoded but "+" stays, unlike in a query value.
  const ParsedServer plain = parseOne("ss://aes-128-gcm:pa%20ss+1@s.example:x");
  EXPECT_EQ(plain.outbound.at("/settings/servers/0/method"_json_pointer), "aes-128-gcm");
  EXPECT_EQ(plain.outbound.at("/settings/servers/0/password"_json_pointer), "pa ss+1");
  EXPECT_EQ(plain.port, 8388);  // a port that is not a number
}

// A colon followed by an unusable port is not an error: the scheme's default applies, 443 for
// VLESS and hysteria2, 8388 for Shadowsocks. That covers an empty port, -1, and 99999999999, which
// does not fit a 32-bit int. With no port colon at all the link throws instead, as the
// malformed-link test shows.
TEST(ShareLinkParser, HostAndPortRules) {
  // In [2001:db8::1]:8443 the port colon has to be sought after the "]", since the address has
  // colons of its own. Otherwise the port ends at the next colon, slash or question mark: 8443:9
  // and 8443/?type=ws both give 8443.
  const struct {
    std::string link;
    const char* address;
    int port;
  } cases[] = {
      // A bracketed IPv6 literal: the address inside, the port after.
      {"vless://id@[2001:db8::1]:8443", "2001:db8::1", 8443},
      {"trojan://pw@[::1]:8443?sni=x", "::1", 8443},
      {"vless://id@[2001:db8::1]:8443/?type=ws", "2001:db8::1", 8443},
      {"ss://" + base64("m:p") + "@[2001:db8::2]:8389#S", "2001:db8::2", 8389},
      {"vless://id@h.example:8443/?type=ws", "h.example", 8443},  // path after the port
      // Shadowsocks keeps its query in the host part: the port ends before it.
      {"ss://" + base64("m:p") + "@h.example:8443?group=a%3Bb#S", "h.example", 8443},
      {"ss://" + base64("m:p") + "@h.example:8443/?group=x#S", "h.example", 8443},
      {"vless://id@h.example:8443:9", "h.example", 8443},
      {"vless://id@h.example:99999999999", "h.example", 443},
      {"hysteria2://pw@h.example:", "h.example", 443},
      {"ss://" + base64("m:p") + "@h.example:-1", "h.example", 8388},
      {"vless://id@a@b.example:7", "b.example", 7},  // the last "@" separates
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const ParsedServer server = parseOne(c.link);
    EXPECT_EQ(server.address, c.address);
    EXPECT_EQ(server.port, c.port);
  }
}

TEST(ShareLinkParser, OpenVpnProfileScan) {
  // The return type is deduced as a value, so the settings are copied before the temporary server
  // that owns them is destroyed.
  const auto descriptor = [](const std::string& profile) {
    return parseOne("openvpn://" + base64(profile)).outbound.at("settings");
  };
  // The port word x is not a number, so 1194 is used, but the word has to be there: a bare "remote
  // h.example" is refused in the malformed-link test.
  const Json minimal = descriptor("remote h.example x\n");
  EXPECT_EQ(minimal.at("remotePort"), 1194);
  EXPECT_EQ(minimal.at("proto"), "udp");
  EXPECT_EQ(minimal.at("cipher"), "AES-256-GCM");
  EXPECT_EQ(minimal.at("auth"), "SHA256");
  EXPECT_EQ(minimal.at("devType"), "tun");
  EXPECT_EQ(minimal.at("caCertPem"), "");
  // Absent tls-auth and tls-crypt keys are null, whereas absent certificate blocks are empty
  // strings.
  EXPECT_TRUE(minimal.at("tlsAuthKeyPem").is_null());
  EXPECT_TRUE(minimal.at("tlsCryptKeyPem").is_null());

  // Inside a block the empty line between K1 and K2 is kept, while the newlines next to the tags
  // are dropped, as are the extra blanks around the proto value.
  const Json tuned = descriptor(
      "dev tun0\nproto  udp6 \nremote h.example 1200\n<tls-crypt>\nK1\n\nK2\n</tls-crypt>\n"
      "<cert>\nC\n</cert>\n<key>\nPK\n</key>\n");
  EXPECT_EQ(tuned.at("devType"), "tun");  // only "tun" or "tap" replace the device
  EXPECT_EQ(tuned.at("proto"), "udp6");
  EXPECT_EQ(tuned.at("tlsCryptKeyPem"), "K1\n\nK2");
  EXPECT_EQ(tuned.at("clientCertPem"), "C");
  EXPECT_EQ(tuned.at("clientKeyPem"), "PK");
  EXPECT_TRUE(tuned.at("tlsAuthKeyPem").is_null());

  // OpenVPN skips a byte-order mark on line 1; the stored profile goes without it, so
  // the first line is read (and filtered by the host) as the directive it is.
  const Json marked = descriptor("\xEF\xBB\xBFremote h.example 1300\nclient\n");
  // The only remote is on the marked line: if the mark stayed, the first word would not be
  // "remote" and the profile would be refused.
  EXPECT_EQ(marked.at("remotePort"), 1300);
  EXPECT_EQ(marked.at("ovpnText"), "remote h.example 1300\nclient\n");
}

// A ParseException is compared with its full message, the other kinds by class alone. The kind
// depends on the scheme: without "@" VLESS throws a ParseException, Trojan and hy2 an
// out_of_range.
TEST(ShareLinkParser, MalformedLinksFailWithTheirKind) {
  // JSON that breaks off gives json; well-formed JSON of the wrong shape, such as an array or a
  // port in quotes, gives invalid_argument. A bad VMess port is refused, not replaced by a
  // default. The oversized profile is a valid 22-byte remote line plus 262144 "#" characters, 22
  // bytes over 256 KiB, so it is its length that gets it refused.
  const struct {
    std::string link;
    const char* failure;
  } cases[] = {
      {"vless://h.example:443", "ParseException: VLESS URI 格式错误"},
      {"vless://id@h.example", "out_of_range"},
      {"trojan://h.example:443", "out_of_range"},
      {"trojan://pw@h.example", "out_of_range"},
      {"trojan://pw@[2001:db8::1:443", "invalid_argument"},  // no "]"
      {"trojan://pw@[2001:db8::1]", "out_of_range"},         // no port
      {"trojan://p%zz@h.example:1", "invalid_argument"},
      {"hy2://h.example:443", "out_of_range"},
      {"vless://id@h:1#bad%E9", "invalid_argument"},  // remark is not UTF-8
      {"vless://id@h:1?path=%", "invalid_argument"},
      {"vmess://!!!", "ParseException: VMess Base64 解析失败"},
      {"vmess://" + base64("\xC3"), "ParseException: VMess Base64 解析失败"},
      {"vmess://" + base64("{\"add\":"), "json"},
      {vmessLink("[1,2]"), "invalid_argument"},
      {vmessWith(R"(,"port":"443")"), "invalid_argument"},  // a later member wins
      {vmessLink(R"({"add":"v","port":"443","id":"u"})"), "invalid_argument"},
      {vmessLink(R"({"add":"v","port":true,"id":"u"})"), "invalid_argument"},
      {vmessLink(R"({"add":"v","port":1e12,"id":"u"})"), "out_of_range"},
      {vmessLink(R"({"add":"v","port":1,"id":"u","aid":"0"})"), "invalid_argument"},
      {vmessLink(R"({"port":1,"id":"u"})"), "invalid_argument"},
      {vmessLink(R"({"add":"v","port":1})"), "invalid_argument"},
      {vmessLink(R"({"add":"v","port":1,"id":"u","ps":7})"), "invalid_argument"},
      {vmessLink(R"({"add":"v","port":1,"id":"u","net":"ws","path":["/"]})"),
       "invalid_argument"},
      {vmessLink(R"({"add":"v","port":1,"id":"u","tls":"tls","sni":{"a":1}})"),
       "invalid_argument"},
      {"ss://!!!", "ParseException: SS URI 格式错误"},
      {"ss://" + base64("aes-128-gcm:pw"), "ParseException: SS URI 格式错误"},
      {"ss://" + base64("no-colon") + "@h:1", "out_of_range"},
      {"ss://" + base64("m:p") + "@h", "out_of_range"},
      {"openvpn://%%%", "ParseException: OpenVPN URI base64 解析失败"},
      {"openvpn://" + base64("client\nremote h.example\n"),
       "ParseException: OpenVPN .ovpn 缺少 remote 指令"},
      {"openvpn://" + base64("<ca>\nremote h.example 1194\n</ca>\n"),
       "ParseException: OpenVPN .ovpn 缺少 remote 指令"},
      {"openvpn://" + base64("remote h.example 1194\n" + std::string(256 * 1024, '#')),
       "ParseException: OpenVPN 配置超过 256 KiB 的上限"},
      {"VLESS://id@h:1", "no result"},  // schemes are case-sensitive
      {"socks://h:1", "no result"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    // failureOf returns "no failure" for a link that parses, so wrongly accepted input shows up as
    // a mismatch too. "no result" is an empty optional, not an exception: parseSingle does not
    // treat an unknown scheme as an error.
    EXPECT_EQ(failureOf(c.link), c.failure);
  }
}

}  // namespace
}  // namespace korvanta::app
