/*
 * Checks the rules for Xray configurations by making small changes to one valid configuration and
 * comparing what the checker reports. Each table row carries a JSON Patch as text; the
 * parameterized test parses it, applies it to a freshly parsed base and passes the result to
 * xrayConfigViolations. A row passes only if the list of violations is exactly as long as
 * expected, so a change that sets off a second rule fails as well. Separate tests cover
 * configurations given as text, the warnings, which are reported apart from the violations, and
 * the private address ranges that decide where unencrypted proxies are allowed.
 */
#include "tools/xray_rules/xray_config_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/xray_rules/address_rules.h"

namespace korvanta::tools {
namespace {

using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A configuration in the shape the client writes, with every value the core accepts:
// tun, SOCKS, HTTP and API inbounds; a VLESS REALITY proxy, freedom and dns outbounds.
constexpr const char* kBaseConfig = R"({
  "log": {"loglevel": "warning"},
  "dns": {"servers": ["https://1.1.1.1/dns-query", "https://8.8.8.8/dns-query"],
          "queryStrategy": "UseIP"},
  "inbounds": [
    {"tag": "tun-in", "protocol": "tun",
     "settings": {"name": "korvanta", "mtu": 1500,
                  "gateway": ["172.19.0.1/30", "fd00:1234::1/64"],
                  "dns": ["8.8.8.8", "9.9.9.9"], "autoOutboundsInterface": "auto"},
     "sniffing": {"enabled": true, "destOverride": ["http", "tls", "quic"]}},
    {"tag": "socks-in", "protocol": "socks", "listen": "127.0.0.1", "port": 10808,
     "settings": {"auth": "noauth", "udp": true},
     "sniffing": {"enabled": true, "destOverride": ["http", "tls", "quic"]}},
    {"tag": "http-in", "protocol": "http", "listen": "127.0.0.1", "port": 10809,
     "settings": {"allowTransparent": false},
     "sniffing": {"enabled": true, "destOverride": ["http", "tls", "quic"]}},
    {"listen": "127.0.0.1", "port": 10085, "protocol": "dokodemo-door",
     "settings": {"address": "127.0.0.1"}, "tag": "api"}
  ],
  "outbounds": [
    {"tag": "proxy", "protocol": "vless",
     "settings": {"vnext": [{"address": "vpn.example.com", "port": 443,
                             "users": [{"id": "b831381d-6324-4d53-ad4f-8cda48b30811",
                                        "encryption": "none", "flow": "xtls-rprx-vision",
                                        "level": 0}]}]},
     "streamSettings": {"network": "tcp", "security": "reality",
                        "realitySettings": {"serverName": "www.microsoft.com",
                                            "fingerprint": "chrome",
                                            "publicKey": "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw",
                                            "shortId": "6ba85179e30d4fc2", "spiderX": "/"}},
     "mux": {"enabled": false, "concurrency": 8}},
    {"tag": "direct", "protocol": "freedom", "settings": {}},
    {"tag": "dnsOut", "protocol": "dns",
     "settings": {"rules": [{"action": "hijack", "qType": "1,28"}]}}
  ],
  "routing": {"domainStrategy": "IPIfNonMatch", "rules": [
    {"type": "field", "inboundTag": ["api"], "outboundTag": "api"},
    {"type": "field", "ip": ["geoip:private"], "outboundTag": "direct"},
    {"type": "field", "inboundTag": ["tun-in"], "port": 53, "outboundTag": "dnsOut"},
    {"type": "field", "inboundTag": ["dnsOut"], "port": 443, "outboundTag": "proxy"}
  ]},
  "policy": {"levels": {"0": {"handshake": 4, "connIdle": 300, "uplinkOnly": 2,
                              "downlinkOnly": 5}},
             "system": {"statsInboundUplink": true, "statsInboundDownlink": true,
                        "statsOutboundUplink": true, "statsOutboundDownlink": true}},
  "stats": {},
  "api": {"tag": "api", "services": ["StatsService"]}
})";

// Parses anew on each call, so a test may alter its copy without touching another's. A syntax
// error in the text above would throw here and fail the tests that use it, rather than show up as
// a violation.
Json baseConfig() { return Json::parse(kBaseConfig); }

// JSON Patch operations, combined into one patch by `patch`.
std::string replace(const std::string& path, const std::string& value) {
  // The value is pasted in as JSON text, so a string must bring its own quotes: 3 gives a number
  // and "3" in quotes a string, a difference many rows rely on. A replace needs its target to
  // exist already.
  return R"({"op": "replace", "path": ")" + path + R"(", "value": )" + value + "}";
}

std::string add(const std::string& path, const std::string& value) {
  // Unlike replace, add may name a member that isn't there yet, though its parent must exist. The
  // rows use it for keys that the base configuration lacks, such as xhttpSettings.
  return R"({"op": "add", "path": ")" + path + R"(", "value": )" + value + "}";
}

std::string removeAt(const std::string& path) {
  // The target must exist, otherwise applying the patch throws. Removing a list element moves the
  // later ones down: without rule 0, the old rule 1 becomes rule 0.
  return R"({"op": "remove", "path": ")" + path + R"("})";
}

// Operations run in the order given, each on the result of the one before. A row can therefore
// swap in a whole outbound first and then change a member inside it.
std::string patch(std::initializer_list<std::string> operations) {
  std::string text = "[";
  for (const auto& operation : operations) {
    // The text starts as a lone "[" of length 1, so a greater length means an operation is already
    // there and a comma is due. Two operations a and b become "[a, b]", and none gives "[]", a
    // valid patch that changes nothing.
    text += (text.size() > 1 ? ", " : "") + operation;
  }
  return text + "]";
}

// A complete outbound that takes the place of the proxy. The version stands both in the settings
// and in hysteriaSettings, and the rows break each separately, because each is checked under its
// own path.
const std::string kHysteria = R"({"tag": "proxy", "protocol": "hysteria",
  "settings": {"version": 2, "address": "hy.example.com", "port": 443},
  "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "pw"},
                     "security": "tls",
                     "tlsSettings": {"serverName": "hy.example.com", "allowInsecure": false}}})";

// The starting point for the TLS and transport rows. The base proxy uses REALITY, which is refused
// over some transports, so changing the network there could cause a violation other than the one a
// row is after.
const std::string kTrojanTls = R"({"tag": "proxy", "protocol": "trojan",
  "settings": {"servers": [{"address": "tj.example.com", "port": 443, "password": "pw",
                            "level": 0}]},
  "streamSettings": {"network": "ws", "security": "tls",
                     "wsSettings": {"path": "/ws", "headers": {"Host": "cdn.example.com"}},
                     "tlsSettings": {"serverName": "tj.example.com", "allowInsecure": false}}})";

// Builds a VLESS outbound with neither TLS nor REALITY. What decides whether it is accepted is
// then the address or the encryption: a public name is refused with "none" but accepted with an
// encryption value. Both arguments are pasted in unescaped, so they must not contain quotes or
// backslashes.
std::string plainVless(const std::string& address, const std::string& encryption = "none") {
  return R"({"tag": "proxy", "protocol": "vless",
    "settings": {"vnext": [{"address": ")" +
         address + R"(", "port": 443,
      "users": [{"id": "b831381d-6324-4d53-ad4f-8cda48b30811", "encryption": ")" +
         encryption +
         R"(", "flow": "", "level": 0}]}]},
    "streamSettings": {"network": "tcp", "security": "none"}})";
}

// The Trojan counterpart, without an encryption argument, so the address alone separates the
// accepted rows from the refused one. The address goes in unescaped here too.
std::string plainTrojan(const std::string& address) {
  return R"({"tag": "proxy", "protocol": "trojan",
    "settings": {"servers": [{"address": ")" +
         address + R"(", "port": 443, "password": "pw",
                              "level": 0}]},
    "streamSettings": {"network": "tcp", "security": "none"}})";
}

// One change to the base configuration and the one violation it must cause; an empty
// expectation means the core starts with the changed configuration.
struct PatchCase {
  // Becomes the last part of the test's name, so it must be unique in the table and consist of
  // letters and digits, as GoogleTest requires.
  std::string name;
  // The text of a whole JSON Patch, brackets included. It is parsed when the test runs, not when
  // the table is built, so a malformed one fails its own row only.
  std::string patch;
  // Compared as a substring, so a row may leave out the start of the path or the end of the
  // message.
  std::string expected;
};

// GoogleTest finds this by its name and the argument's type and uses it to print the parameter.
// Without it, failures and test listings would show the raw bytes of the three strings.
void PrintTo(const PatchCase& row, std::ostream* out) { *out << row.name; }

std::vector<PatchCase> configCases() {
  // Paths into the configuration count list elements from 0, so this is the outbound tagged
  // "proxy". The messages write the same place as outbounds[0].
  const std::string proxy = "/outbounds/0";
  const std::string stream = proxy + "/streamSettings";
  const std::string reality = stream + "/realitySettings";
  // Replaces the whole outbound, so it must come first in a patch: a change made to the old proxy
  // before it would be lost.
  const std::string hysteria = replace(proxy, kHysteria);
  const std::string trojanTls = replace(proxy, kTrojanTls);
  // Replaces only streamSettings and is used after trojanTls, which supplies the Trojan outbound
  // around it. In the other order trojanTls would put its ws transport back. The extra object is
  // there so that rows can break a member inside it.
  const std::string xhttp = replace(stream, R"({"network": "xhttp", "security": "tls",
      "xhttpSettings": {"path": "/x", "host": "cdn.example.com", "mode": "stream-one",
                        "extra": {"noGRPCHeader": true, "xPaddingBytes": "100-1000",
                                  "xmux": {"maxConcurrency": "16-32"}}},
      "tlsSettings": {"serverName": "tj.example.com", "allowInsecure": false}})");
  // The wording of a message follows the JSON type that was parsed. An MTU of -1 is an integer and
  // so "out of range", while 1500.0 is parsed as a floating-point value and reported as a
  // "number". Port 70000 is above the limit of 65535, yet a port written as text is accepted. Rows
  // that expect nothing matter as much as the others: they show that a rule doesn't reach too far,
  // as with null for a string or a key the checker doesn't know.
  return {
      {"BaseConfiguration", patch({}), ""},
      // Types: one wrong JSON type anywhere refuses the whole configuration.
      {"TunMtuList", patch({replace("/inbounds/0/settings/mtu", "[1500, 1280]")}),
       "inbounds[0].settings.mtu: expected an unsigned integer, got array"},
      {"TunMtuNegative", patch({replace("/inbounds/0/settings/mtu", "-1")}),
       "inbounds[0].settings.mtu: unsigned integer -1 is out of range"},
      {"TunMtuFraction", patch({replace("/inbounds/0/settings/mtu", "1500.0")}),
       "inbounds[0].settings.mtu: expected an unsigned integer, got number"},
      {"TunGatewayWithoutPrefix",
       patch({replace("/inbounds/0/settings/gateway/1", R"("fd00:1234::1")")}),
       "inbounds[0].settings.gateway[1]: expected \"address/prefix\""},
      {"TunDnsNotList", patch({replace("/inbounds/0/settings/dns", R"("8.8.8.8")")}),
       "inbounds[0].settings.dns: expected a list, got string"},
      {"NullInterfaceReadsEmpty",
       patch({replace("/inbounds/0/settings/autoOutboundsInterface", "null")}), ""},
      {"UnknownKeysIgnored", patch({add("/inbounds/0/settings/stack", R"({"any": [1]})")}), ""},
      {"LogLevelNumber", patch({replace("/log/loglevel", "3")}),
       "log.loglevel: expected a string, got number"},
      {"DnsServersString", patch({replace("/dns/servers", R"("1.1.1.1")")}),
       "dns.servers: expected a list, got string"},
      {"InboundsElementNotObject", patch({replace("/inbounds/1", R"("socks-in")")}),
       "inbounds[1]: expected an object, got string"},
      {"InboundPortOutOfRange", patch({replace("/inbounds/1/port", "70000")}),
       "inbounds[1].port: invalid port 70000"},
      {"InboundPortText", patch({replace("/inbounds/1/port", R"("10808")")}), ""},
      {"SniffingEnabledText", patch({replace("/inbounds/2/sniffing/enabled", R"("true")")}),
       "inbounds[2].sniffing.enabled: expected a boolean, got string"},
      {"RuleInboundTagNumber", patch({replace("/routing/rules/2/inboundTag", "7")}),
       "routing.rules[2].inboundTag: expected a string or a list of strings, got number"},
      {"RulePortText", patch({replace("/routing/rules/2/port", R"("53,5353")")}), ""},
      {"PolicyLevelValueText", patch({replace("/policy/levels/0/handshake", R"("4")")}),
       "policy.levels.0.handshake: expected an unsigned integer, got string"},
      {"PolicySystemNumber", patch({replace("/policy/system/statsInboundUplink", "1")}),
       "policy.system.statsInboundUplink: expected a boolean, got number"},
      {"StatsList", patch({replace("/stats", "[]")}), "stats: expected an object, got array"},
      {"ApiServicesText", patch({replace("/api/services", R"("StatsService")")}),
       "api.services: expected a list, got string"},
      {"DnsOutboundQTypeList", patch({replace("/outbounds/2/settings/rules/0/qType", "[1, 28]")}),
       "outbounds[2].settings.rules[0].qType: expected a string, got array"},
      // Protocols.
      {"UnknownInboundProtocol", patch({replace("/inbounds/1/protocol", R"("socks5")")}),
       "inbounds[1].protocol: unknown inbound protocol \"socks5\""},
      {"ProtocolNameIgnoresCase", patch({replace("/inbounds/1/protocol", R"("SOCKS")")}), ""},
      {"ProtocolNotText", patch({replace("/outbounds/1/protocol", R"(["freedom"])")}),
       "outbounds[1].protocol: expected a string, got array"},
      {"Hysteria2IsNoProtocol", patch({replace(proxy, R"({"tag": "proxy", "protocol": "hysteria2",
         "settings": {"servers": [{"address": "hy.example.com", "port": 443, "password": "pw"}]},
         "streamSettings": {"network": "tcp", "security": "tls",
                            "tlsSettings": {"serverName": "hy.example.com"}}})")}),
       "outbounds[0].protocol: unknown outbound protocol \"hysteria2\""},
      {"HysteriaAccepted", patch({hysteria}), ""},
      {"HysteriaVersionOne", patch({hysteria, replace(proxy + "/settings/version", "1")}),
       "outbounds[0].settings.version: version != 2"},
      {"HysteriaWithoutAddress", patch({hysteria, removeAt(proxy + "/settings/address")}),
       "outbounds[0].settings.address: missing server address"},
      {"HysteriaWithoutTls", patch({hysteria, replace(stream + "/security", R"("none")")}),
       "outbounds[0].streamSettings.security: hysteria needs TLS"},
      {"HysteriaOverTcp", patch({hysteria, replace(stream + "/network", R"("tcp")")}),
       "outbounds[0].streamSettings.network: hysteria needs network \"hysteria\""},
      {"HysteriaTransportVersionOne",
       patch({hysteria, replace(stream + "/hysteriaSettings/version", "1")}),
       "outbounds[0].streamSettings.hysteriaSettings.version: version != 2"},
      // TLS.
      {"TrojanTlsAccepted", patch({trojanTls}), ""},
      {"AllowInsecureRefused",
       patch({trojanTls, replace(stream + "/tlsSettings/allowInsecure", "true")}),
       "outbounds[0].streamSettings.tlsSettings.allowInsecure: true is refused"},
      {"NullServerNameReadsEmpty",
       patch({trojanTls, replace(stream + "/tlsSettings/serverName", "null")}), ""},
      {"XtlsRemoved", patch({replace(stream + "/security", R"("xtls")")}),
       "outbounds[0].streamSettings.security: \"xtls\" is a removed feature"},
      {"UnknownSecurity", patch({replace(stream + "/security", R"("ssl")")}),
       "outbounds[0].streamSettings.security: unknown security \"ssl\""},
      // REALITY.
      {"RealityKeyPadded",
       patch(
           {replace(reality + "/publicKey", R"("Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnA==")")}),
       "outbounds[0].streamSettings.realitySettings.publicKey: expected 32 bytes"},
      {"RealityKeyStandardAlphabet",
       patch({replace(reality + "/publicKey", R"("Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqn+w")")}),
       "realitySettings.publicKey: expected 32 bytes in URL-safe Base64"},
      {"RealityKeyMissing", patch({removeAt(reality + "/publicKey")}),
       "outbounds[0].streamSettings.realitySettings: empty \"publicKey\""},
      {"RealityPasswordInsteadOfKey",
       patch({R"({"op": "move", "from": ")" + reality + R"(/publicKey", "path": ")" + reality +
              R"(/password"})"}),
       ""},
      {"RealityShortIdTooLong", patch({replace(reality + "/shortId", R"("6ba85179e30d4fc2aa")")}),
       "outbounds[0].streamSettings.realitySettings.shortId: expected an even count of at most "
       "16 hex digits"},
      {"RealityShortIdNotHex", patch({replace(reality + "/shortId", R"("6bz8")")}),
       "realitySettings.shortId: expected an even count"},
      {"RealityShortIdAbsent", patch({removeAt(reality + "/shortId")}), ""},
      {"RealitySpiderXRelative", patch({replace(reality + "/spiderX", R"("index.html")")}),
       "outbounds[0].streamSettings.realitySettings.spiderX: must start with \"/\""},
      {"RealityOverWs", patch({replace(stream + "/network", R"("ws")")}),
       "outbounds[0].streamSettings.security: REALITY only supports RAW, XHTTP and gRPC"},
      {"RealityOverGrpc", patch({replace(stream + "/network", R"("grpc")")}), ""},
      {"RealityOverRawAlias", patch({replace(stream + "/network", R"("raw")")}), ""},
      {"RealityWithoutSettings", patch({removeAt(reality)}),
       "outbounds[0].streamSettings.realitySettings: missing"},
      // Transports (on the Trojan outbound, whose TLS runs over any transport).
      {"SplitHttpAccepted", patch({trojanTls, replace(stream + "/network", R"("splithttp")")}), ""},
      {"XhttpWithSettingsAccepted", patch({trojanTls, xhttp}), ""},
      {"XhttpOverReality", patch({replace(stream + "/network", R"("xhttp")"),
                                  add(stream + "/xhttpSettings", R"({"path": "/x"})")}),
       ""},
      {"XhttpExtraNotObject",
       patch({trojanTls, xhttp, replace(stream + "/xhttpSettings/extra", R"("{\"xmux\": {}}")")}),
       "outbounds[0].streamSettings.xhttpSettings.extra: expected an object, got string"},
      {"XhttpExtraMemberMistyped",
       patch({trojanTls, xhttp, replace(stream + "/xhttpSettings/extra/noGRPCHeader", R"("yes")")}),
       "outbounds[0].streamSettings.xhttpSettings.extra.noGRPCHeader: expected a boolean, got "
       "string"},
      {"XhttpUnknownMode", patch({trojanTls, xhttp, replace(stream + "/xhttpSettings/mode",
                                                            R"("packet")")}),
       "outbounds[0].streamSettings.xhttpSettings.mode: unsupported mode \"packet\""},
      {"XhttpModeInsideExtraIsNotUsed",
       patch({trojanTls, xhttp, add(stream + "/xhttpSettings/extra/mode", R"("packet")")}), ""},
      {"HttpRemoved", patch({trojanTls, replace(stream + "/network", R"("http")")}),
       "outbounds[0].streamSettings.network: \"http\" is a removed feature"},
      {"Http2Removed", patch({trojanTls, replace(stream + "/network", R"("h2")")}),
       "outbounds[0].streamSettings.network: \"h2\" is a removed feature"},
      {"QuicRemoved", patch({trojanTls, replace(stream + "/network", R"("quic")")}),
       "outbounds[0].streamSettings.network: \"quic\" is a removed feature"},
      {"UnknownTransport", patch({trojanTls, replace(stream + "/network", R"("tcp2")")}),
       "outbounds[0].streamSettings.network: unknown transport protocol \"tcp2\""},
      // Plain VLESS and Trojan only inside the local network.
      {"PlainVlessToPrivateIpv4", patch({replace(proxy, plainVless("192.168.1.10"))}), ""},
      {"PlainVlessToUniqueLocalIpv6", patch({replace(proxy, plainVless("fd12:3456::1"))}), ""},
      {"PlainVlessToLocalhost", patch({replace(proxy, plainVless("localhost"))}), ""},
      {"PlainVlessToPublicName", patch({replace(proxy, plainVless("vpn.example.com"))}),
       "outbounds[0].settings.vnext[0].address: VLESS without TLS or REALITY is refused for the "
       "public address \"vpn.example.com\""},
      {"PlainVlessWithEncryption",
       patch({replace(proxy, plainVless("vpn.example.com", "mlkem768x25519plus.native.0rtt.key"))}),
       ""},
      {"PlainTrojanToPrivateIpv4", patch({replace(proxy, plainTrojan("10.0.0.5"))}), ""},
      {"PlainTrojanToPublicIpv4", patch({replace(proxy, plainTrojan("203.0.113.7"))}),
       "outbounds[0].settings.servers[0].address: Trojan without TLS or REALITY is refused"},
      // The statistics API route.
      {"ApiRouteToDirect", patch({replace("/routing/rules/0/outboundTag", R"("direct")")}),
       "routing.rules[0].outboundTag: statistics queries from inbound \"api\" must go to "
       "outbound \"api\", not \"direct\"; they would loop back into the dokodemo-door "
       "inbound"},
      {"ApiRouteMissing", patch({removeAt("/routing/rules/0")}),
       "routing.rules: no rule sends inbound \"api\" to outbound \"api\""},
      {"ApiRouteFreeWithoutStatsService",
       patch({replace("/routing/rules/0/outboundTag", R"("direct")"),
              replace("/api/services", R"(["LoggerService"])")}),
       ""},
  };
}

// Needs no fixture state: each row builds its own configuration, so the rows can run in any order
// or alone.
class XrayConfigRulesTest : public ::testing::TestWithParam<PatchCase> {};

TEST_P(XrayConfigRulesTest, ReportsOnlyTheViolationOfTheChange) {
  const PatchCase& row = GetParam();
  // Applying a patch returns a changed copy. An operation whose path doesn't exist throws, so a
  // mistyped path in a row fails the test instead of passing as a configuration without
  // violations.
  const Json config = baseConfig().patch(Json::parse(row.patch));
  const auto violations = xrayConfigViolations(config);
  if (row.expected.empty()) {
    EXPECT_THAT(violations, IsEmpty());
  } else {
    // A single matcher in ElementsAre demands a list of exactly one element. A second violation
    // fails the row even if the expected one is among them.
    EXPECT_THAT(violations, ElementsAre(HasSubstr(row.expected)));
  }
}

// Uses the row's name in place of its index, so a failure reads ".../TunMtuList" rather than
// ".../1", and adding a row doesn't rename those after it.
INSTANTIATE_TEST_SUITE_P(OneChange, XrayConfigRulesTest, ::testing::ValuesIn(configCases()),
                         [](const auto& info) { return info.param.name; });

TEST(XrayConfigTextTest, UnparsableTextIsOneViolation) {
  // The text breaks off after a comma, with the outer brace still open. The parser's failure must
  // come back as an entry in the list, not as an exception to the caller.
  EXPECT_THAT(xrayConfigViolations(R"({"log": {"loglevel": "warning"},)"),
              ElementsAre(HasSubstr("not valid JSON")));
  EXPECT_THAT(xrayConfigViolations(""), ElementsAre(HasSubstr("not valid JSON")));
}

TEST(XrayConfigTextTest, TextIsCheckedLikeTheParsedConfiguration) {
  // Strict JSON has no comments, so this passes only if the check for text tolerates them. The
  // base configuration follows unchanged and must still give no violations.
  const std::string commented = std::string("// written by the client\n") + kBaseConfig;
  EXPECT_THAT(xrayConfigViolations(commented), IsEmpty());

  Json broken = baseConfig();
  // The same fault as in the row TunMtuList, this time made on the parsed object and written back
  // to text. Here the full message is compared, so the path and wording must match to the letter.
  broken["inbounds"][0]["settings"]["mtu"] = Json::array({1500, 1280});
  // Writes the configuration indented by two spaces, so the checker gets text over many lines.
  EXPECT_THAT(xrayConfigViolations(broken.dump(2)),
              ElementsAre("inbounds[0].settings.mtu: expected an unsigned integer, got array"));
}

TEST(XrayConfigTextTest, RootMustBeAnObject) {
  // This text is valid JSON, so it gets past the parser and fails at the type of the outermost
  // value. With no member to name, the message has "(root)" where a path would stand.
  EXPECT_THAT(xrayConfigViolations("[]"), ElementsAre("(root): expected an object, got array"));
}

TEST(XrayConfigWarningsTest, RealityNameAndFingerprintOnlyInTlsSettingsAreIgnored) {
  Json config = baseConfig();
  // A reference into config, not a copy: the edits below change the configuration that is checked.
  // It stays valid because nothing is added to or removed from the outbounds list.
  Json& stream = config["outbounds"][0]["streamSettings"];
  stream["realitySettings"].erase("serverName");
  stream["realitySettings"].erase("fingerprint");
  // A list of pairs that each begin with a string becomes a JSON object here, not an array. The
  // values are the ones the base had in realitySettings, now in the wrong place.
  stream["tlsSettings"] = {
      {"serverName", "www.microsoft.com"}, {"allowInsecure", false}, {"fingerprint", "chrome"}};

  // The misplaced values don't make the configuration invalid; only the warnings tell of them.
  EXPECT_THAT(xrayConfigViolations(config), IsEmpty());
  // The order matters to ElementsAre: the server name comes before the fingerprint. allowInsecure
  // stands in tlsSettings as well but brings no warning of its own.
  EXPECT_THAT(xrayConfigWarnings(config),
              ElementsAre(HasSubstr("outbounds[0].streamSettings.tlsSettings.serverName"),
                          HasSubstr("outbounds[0].streamSettings.tlsSettings.fingerprint")));

  // tlsSettings keeps its copies, so the warnings must end because realitySettings has the values
  // again, not because the misplaced ones are gone.
  stream["realitySettings"]["serverName"] = "www.microsoft.com";
  stream["realitySettings"]["fingerprint"] = "chrome";
  EXPECT_THAT(xrayConfigWarnings(config), IsEmpty());
}

struct AddressCase {
  const char* host;
  bool isPrivate;
};

TEST(PrivateAddressTest, CoversTheLocalRangesAndTheirEdges) {
  const AddressCase cases[] = {
      {"10.1.2.3", true},
      {"172.15.255.255", false},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"192.168.0.1", true},
      {"127.0.0.1", true},
      {"169.254.10.1", true},
      {"8.8.8.8", false},
      {"::1", true},
      {"[::1]", true},
      {"fe80::1", true},
      {"fc00::1", true},
      {"fdff::1", true},
      {"fe00::1", false},
      {"2001:db8::1", false},
      {"::ffff:10.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"LocalHost", true},
      {"localhost.example.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Names the host in a failure message, which would otherwise show only two booleans. The check
    // below doesn't stop the loop, so one run reports every wrong row.
    SCOPED_TRACE(c.host);
    EXPECT_EQ(isPrivateAddress(c.host), c.isPrivate);
  }
}

}  // namespace
}  // namespace korvanta::tools
