// The outbound objects of parsed links are built from the link text when first read. These
// cases pin every scheme and transport to the exact object the parser built eagerly, through
// every way a server is obtained and copied, and pin the failures of bad links.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/unit/app/protocols/share_link_test_support.h"

namespace korvanta::app {
namespace {

using test::base64;
using test::expectSameJson;
using test::failureOf;
using test::parseOne;
using test::vmessLink;

const std::string kProfile =
    "\xEF\xBB\xBF"
    "client\ndev tap\nproto tcp\nremote vpn.example.org 1195\ncipher AES-128-GCM\n"
    "<ca>\nCA-LINE\n</ca>\n<cert>\nCERT-LINE\n</cert>\n<key>\nKEY-LINE\n</key>\n"
    "<tls-crypt>\nTC\n</tls-crypt>\n";

struct LinkCase {
  const char* name;
  std::string link;
  const char* remark;
  VpnProtocol protocol;
  const char* address;
  int port;
  std::string outbound;  // JSON text, key order significant
};

const std::vector<LinkCase>& linkCases() {
  static const std::vector<LinkCase> cases = {
      {"vless tcp plain",
       "vless://id-1@v.example:443#plain",
       "plain", VpnProtocol::vless, "v.example", 443,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"v.example",
          "port":443,"users":[{"id":"id-1","encryption":"none","flow":"","level":0}]}]},
          "streamSettings":{"network":"tcp","security":"none"},"mux":{"enabled":false,
          "concurrency":8}})j"},
      {"vless ws tls",
       "vless://id-2@v.example:8443?type=ws&security=tls&path=%2Fws&host=cdn.example"
       "&sni=s.example#ws",
       "ws", VpnProtocol::vless, "v.example", 8443,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"v.example",
          "port":8443,"users":[{"id":"id-2","encryption":"none","flow":"","level":0}]}]},
          "streamSettings":{"network":"ws","security":"tls","wsSettings":{"path":"/ws",
          "headers":{"Host":"cdn.example"}},"tlsSettings":{"serverName":"s.example",
          "allowInsecure":false}},"mux":{"enabled":false,"concurrency":8}})j"},
      {"vless ws without host, path after port",
       "vless://id-3@v.example:8443/?type=ws&security=none",
       "", VpnProtocol::vless, "v.example", 8443,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"v.example",
          "port":8443,"users":[{"id":"id-3","encryption":"none","flow":"","level":0}]}]},
          "streamSettings":{"network":"ws","security":"none","wsSettings":{"path":"/",
          "headers":{}}},"mux":{"enabled":false,"concurrency":8}})j"},
      {"vless grpc serviceName",
       "vless://id-4@v.example:443?type=grpc&serviceName=svc&security=tls&peer=p.example&alpn=h2",
       "", VpnProtocol::vless, "v.example", 443,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"v.example",
          "port":443,"users":[{"id":"id-4","encryption":"none","flow":"","level":0}]}]},
          "streamSettings":{"network":"grpc","security":"tls",
          "grpcSettings":{"serviceName":"svc"},"tlsSettings":{"serverName":"p.example",
          "allowInsecure":false,"alpn":["h2"]}},"mux":{"enabled":false,"concurrency":8}})j"},
      {"vless grpc path only",
       "vless://id-5@v.example:443?type=grpc&path=pth",
       "", VpnProtocol::vless, "v.example", 443,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"v.example",
          "port":443,"users":[{"id":"id-5","encryption":"none","flow":"","level":0}]}]},
          "streamSettings":{"network":"grpc","security":"none",
          "grpcSettings":{"serviceName":"pth"}},"mux":{"enabled":false,"concurrency":8}})j"},
      {"vless xhttp reality",
       "vless://id-6@v.example:443?type=xhttp&host=h.example&path=%2Fx&mode=packet-up"
       "&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%2C%22noGRPCHeader%22%3Atrue%7D"
       "&security=reality&sni=www.example.com&pbk=KEY&sid=ab",
       "", VpnProtocol::vless, "v.example", 443,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"v.example","port":443,
          "users":[{"id":"id-6","encryption":"none","flow":"","level":0}]}]},
          "streamSettings":{"network":"xhttp","security":"reality",
          "xhttpSettings":{"path":"/x","host":"h.example","mode":"packet-up",
          "extra":{"xPaddingBytes":"100-1000","noGRPCHeader":true}},
          "tlsSettings":{"serverName":"www.example.com","allowInsecure":false},
          "realitySettings":{"serverName":"www.example.com","publicKey":"KEY","shortId":"ab",
          "spiderX":"/"}},"mux":{"enabled":false,"concurrency":8}})j"},
      {"vless splithttp defaults",
       "vless://id-6@v.example:443?type=splithttp&security=tls",
       "", VpnProtocol::vless, "v.example", 443,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"v.example","port":443,
          "users":[{"id":"id-6","encryption":"none","flow":"","level":0}]}]},
          "streamSettings":{"network":"xhttp","security":"tls","xhttpSettings":{"path":"/"},
          "tlsSettings":{"serverName":null,"allowInsecure":false}},
          "mux":{"enabled":false,"concurrency":8}})j"},
      {"vless reality",
       "vless://id-7@v.example:443?security=reality&sni=www.example.com&fp=chrome&pbk=KEY"
       "&sid=ab&spx=%2Fx&flow=xtls-rprx-vision&encryption=none",
       "", VpnProtocol::vless, "v.example", 443,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"v.example",
          "port":443,"users":[{"id":"id-7","encryption":"none","flow":"xtls-rprx-vision",
          "level":0}]}]},"streamSettings":{"network":"tcp","security":"reality",
          "tlsSettings":{"serverName":"www.example.com","allowInsecure":false,
          "fingerprint":"chrome"},"realitySettings":{"serverName":"www.example.com",
          "fingerprint":"chrome","publicKey":"KEY","shortId":"ab","spiderX":"/x"}},
          "mux":{"enabled":false,"concurrency":8}})j"},
      {"vless reality without sni",
       "vless://id-8@v.example:443?security=reality&pbk=KEY&spx=",
       "", VpnProtocol::vless, "v.example", 443,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"v.example",
          "port":443,"users":[{"id":"id-8","encryption":"none","flow":"","level":0}]}]},
          "streamSettings":{"network":"tcp","security":"reality","tlsSettings":{"serverName":null,
          "allowInsecure":false},"realitySettings":{"publicKey":"KEY"}},"mux":{"enabled":false,
          "concurrency":8}})j"},
      {"vless xtls",
       "vless://id-9@v.example:443?security=xtls&alpn=h2%2Chttp%2F1.1&fp=safari",
       "", VpnProtocol::vless, "v.example", 443,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"v.example",
          "port":443,"users":[{"id":"id-9","encryption":"none","flow":"","level":0}]}]},
          "streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"serverName":null,
          "allowInsecure":false,"alpn":["h2","http/1.1"],"fingerprint":"safari"}},
          "mux":{"enabled":false,"concurrency":8}})j"},
      {"vless ipv6, bad port",
       "vless://id-10@[2001:db8::1]:abc?type=tcp#v6",
       "v6", VpnProtocol::vless, "2001:db8::1", 443,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"2001:db8::1",
          "port":443,"users":[{"id":"id-10","encryption":"none","flow":"","level":0}]}]},
          "streamSettings":{"network":"tcp","security":"none"},"mux":{"enabled":false,
          "concurrency":8}})j"},
      {"vless duplicate params",
       "vless://id-11@v.example:1?type=ws&type=grpc&serviceName=a+b",
       "", VpnProtocol::vless, "v.example", 1,
       R"j({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"v.example","port":1,
          "users":[{"id":"id-11","encryption":"none","flow":"","level":0}]}]},
          "streamSettings":{"network":"grpc","security":"none",
          "grpcSettings":{"serviceName":"a b"}},"mux":{"enabled":false,"concurrency":8}})j"},
      {"vmess tcp",
       vmessLink(R"({"add":"m.example","port":10086,"id":"u-1","ps":"tcp"})"),
       "tcp", VpnProtocol::vmess, "m.example", 10086,
       R"j({"tag":"proxy","protocol":"vmess","settings":{"vnext":[{"address":"m.example",
          "port":10086,"users":[{"id":"u-1","alterId":0,"security":"auto","level":0}]}]},
          "streamSettings":{"network":"tcp","security":"none"}})j"},
      {"vmess ws tls sni",
       vmessLink(R"({"add":"m.example","port":443,"id":"u-2","net":"ws","host":"h.example",)"
                 R"("path":"/p","tls":"tls","sni":"s.example","aid":0})"),
       "", VpnProtocol::vmess, "m.example", 443,
       R"j({"tag":"proxy","protocol":"vmess","settings":{"vnext":[{"address":"m.example",
          "port":443,"users":[{"id":"u-2","alterId":0,"security":"auto","level":0}]}]},
          "streamSettings":{"network":"ws","wsSettings":{"path":"/p",
          "headers":{"Host":"h.example"}},"security":"tls",
          "tlsSettings":{"serverName":"s.example","allowInsecure":false}}})j"},
      {"vmess ws tls no host",
       vmessLink(R"({"add":"m.example","port":443,"id":"u-2b","net":"ws","tls":"tls","aid":4,)"
                 R"("scy":"aes-128-gcm"})"),
       "", VpnProtocol::vmess, "m.example", 443,
       R"j({"tag":"proxy","protocol":"vmess","settings":{"vnext":[{"address":"m.example",
          "port":443,"users":[{"id":"u-2b","alterId":4,"security":"aes-128-gcm","level":0}]}]},
          "streamSettings":{"network":"ws","wsSettings":{"path":"/","headers":{}},
          "security":"tls","tlsSettings":{"serverName":"m.example","allowInsecure":false}}})j"},
      {"vmess grpc",
       vmessLink(R"({"address":"m.example","port":443.9,"uuid":"u-3","net":"grpc","path":"svc",)"
                 R"("tls":"none","type":"none"})"),
       "", VpnProtocol::vmess, "m.example", 443,
       R"j({"tag":"proxy","protocol":"vmess","settings":{"vnext":[{"address":"m.example",
          "port":443,"users":[{"id":"u-3","alterId":0,"security":"aes-128-gcm","level":0}]}]},
          "streamSettings":{"network":"grpc","grpcSettings":{"serviceName":"svc"},
          "security":"none"}})j"},
      {"vmess grpc default service",
       vmessLink(R"({"add":"m.example","port":443,"id":"u-4","net":"grpc","tls":true,"ps":null,)"
                 R"("host":5})"),
       "", VpnProtocol::vmess, "m.example", 443,
       R"j({"tag":"proxy","protocol":"vmess","settings":{"vnext":[{"address":"m.example",
          "port":443,"users":[{"id":"u-4","alterId":0,"security":"auto","level":0}]}]},
          "streamSettings":{"network":"grpc","grpcSettings":{"serviceName":"grpc"},
          "security":"none"}})j"},
      {"vmess xhttp",
       vmessLink(R"({"add":"m.example","port":443,"id":"u-5","net":"xhttp","tls":"tls",)"
                 R"("host":"hh.example","path":"/v","mode":"stream-one","scy":"none"})"),
       "", VpnProtocol::vmess, "m.example", 443,
       R"j({"tag":"proxy","protocol":"vmess","settings":{"vnext":[{"address":"m.example",
          "port":443,"users":[{"id":"u-5","alterId":0,"security":"aes-128-gcm","level":0}]}]},
          "streamSettings":{"network":"xhttp","xhttpSettings":{"path":"/v","host":"hh.example",
          "mode":"stream-one"},"security":"tls",
          "tlsSettings":{"serverName":"hh.example","allowInsecure":false}}})j"},
      {"trojan tcp",
       "trojan://pw@t.example:443#t",
       "t", VpnProtocol::trojan, "t.example", 443,
       R"j({"tag":"proxy","protocol":"trojan","settings":{"servers":[{"address":"t.example",
          "port":443,"password":"pw","level":0}]},"streamSettings":{"network":"tcp",
          "security":"tls","tlsSettings":{"serverName":"t.example","allowInsecure":false}}})j"},
      {"trojan ws sni",
       "trojan://p%40w@t.example:443?type=ws&host=cdn.example&path=%2Ft&sni=s.example"
       "&security=none",
       "", VpnProtocol::trojan, "t.example", 443,
       R"j({"tag":"proxy","protocol":"trojan","settings":{"servers":[{"address":"t.example",
          "port":443,"password":"p@w","level":0}]},"streamSettings":{"network":"ws",
          "security":"tls","wsSettings":{"path":"/t","headers":{"Host":"cdn.example"}},
          "tlsSettings":{"serverName":"s.example","allowInsecure":false}}})j"},
      {"trojan grpc alpn",
       "trojan://pw@t.example:8443?type=grpc&serviceName=g&alpn=h2&fp=chrome",
       "", VpnProtocol::trojan, "t.example", 8443,
       R"j({"tag":"proxy","protocol":"trojan","settings":{"servers":[{"address":"t.example",
          "port":8443,"password":"pw","level":0}]},"streamSettings":{"network":"grpc",
          "security":"tls","grpcSettings":{"serviceName":"g"},
          "tlsSettings":{"serverName":"t.example","allowInsecure":false,"alpn":["h2"],
          "fingerprint":"chrome"}}})j"},
      {"trojan xhttp",
       "trojan://pw@t.example:443?type=xhttp&path=%2Ft&extra=%7B%7D",
       "", VpnProtocol::trojan, "t.example", 443,
       R"j({"tag":"proxy","protocol":"trojan","settings":{"servers":[{"address":"t.example",
          "port":443,"password":"pw","level":0}]},"streamSettings":{"network":"xhttp",
          "security":"tls","xhttpSettings":{"path":"/t","extra":{}},
          "tlsSettings":{"serverName":"t.example","allowInsecure":false}}})j"},
      {"trojan reality param ignored",
       "trojan://pw@t.example:443?security=reality&pbk=x",
       "", VpnProtocol::trojan, "t.example", 443,
       R"j({"tag":"proxy","protocol":"trojan","settings":{"servers":[{"address":"t.example",
          "port":443,"password":"pw","level":0}]},"streamSettings":{"network":"tcp",
          "security":"tls","tlsSettings":{"serverName":"t.example","allowInsecure":false}}})j"},
      {"ss base64 credential",
       "ss://" + base64("aes-256-gcm:secret") + "@s.example:8388#ss",
       "ss", VpnProtocol::shadowsocks, "s.example", 8388,
       R"j({"tag":"proxy","protocol":"shadowsocks","settings":{"servers":[{"address":"s.example",
          "port":8388,"method":"aes-256-gcm","password":"secret","level":0}]},
          "streamSettings":{"network":"tcp","security":"none"}})j"},
      {"ss plain credential with a query",
       "ss://aes-128-gcm:pa%20ss@s.example:1234?group=g&plugin=#plain",
       "plain", VpnProtocol::shadowsocks, "s.example", 1234,
       R"j({"tag":"proxy","protocol":"shadowsocks","settings":{"servers":[{"address":"s.example",
          "port":1234,"method":"aes-128-gcm","password":"pa ss","level":0}]},
          "streamSettings":{"network":"tcp","security":"none"}})j"},
      {"ss whole link",
       "ss://" + base64("chacha20-ietf-poly1305:p@ss:w@s.example:443") + "#whole",
       "whole", VpnProtocol::shadowsocks, "s.example", 443,
       R"j({"tag":"proxy","protocol":"shadowsocks","settings":{"servers":[{"address":"s.example",
          "port":443,"method":"chacha20-ietf-poly1305","password":"p@ss:w","level":0}]},
          "streamSettings":{"network":"tcp","security":"none"}})j"},
      {"ss default port",
       "ss://" + base64("m:p") + "@s.example:x",
       "", VpnProtocol::shadowsocks, "s.example", 8388,
       R"j({"tag":"proxy","protocol":"shadowsocks","settings":{"servers":[{"address":"s.example",
          "port":8388,"method":"m","password":"p","level":0}]},"streamSettings":{"network":"tcp",
          "security":"none"}})j"},
      {"hy2",
       "hy2://pw@h.example:8443?sni=s.example#hy",
       "hy", VpnProtocol::hysteria2, "h.example", 8443,
       R"j({"tag":"proxy","protocol":"hysteria","settings":{"version":2,"address":"h.example",
          "port":8443},"streamSettings":{"network":"hysteria","hysteriaSettings":{"version":2,
          "auth":"pw"},"security":"tls","tlsSettings":{"serverName":"s.example",
          "allowInsecure":false}}})j"},
      {"hysteria2 without sni",
       "hysteria2://p%2Bw@h.example:443",
       "", VpnProtocol::hysteria2, "h.example", 443,
       R"j({"tag":"proxy","protocol":"hysteria","settings":{"version":2,"address":"h.example",
          "port":443},"streamSettings":{"network":"hysteria","hysteriaSettings":{"version":2,
          "auth":"p+w"},"security":"tls","tlsSettings":{"serverName":"h.example",
          "allowInsecure":false}}})j"},
      {"openvpn with blocks and BOM",
       "openvpn://" + base64(kProfile) + "#ovpn",
       "ovpn", VpnProtocol::openvpn, "vpn.example.org", 1195,
       R"j({"tag":"proxy","protocol":"openvpn",
          "settings":{"ovpnText":)j"
       R"j("client\ndev tap\nproto tcp\nremote vpn.example.org 1195\ncipher AES-128-GCM\n)j"
       R"j(<ca>\nCA-LINE\n</ca>\n<cert>\nCERT-LINE\n</cert>\n<key>\nKEY-LINE\n</key>\n)j"
       R"j(<tls-crypt>\nTC\n</tls-crypt>\n",
          "remoteHost":"vpn.example.org","remotePort":1195,"proto":"tcp","cipher":"AES-128-GCM",
          "auth":"SHA256","devType":"tap","caCertPem":"CA-LINE","clientCertPem":"CERT-LINE",
          "clientKeyPem":"KEY-LINE","tlsAuthKeyPem":null,"tlsCryptKeyPem":"TC"}})j"},
      {"openvpn minimal",
       "openvpn://" + base64("remote only.example 1194\n"),
       "", VpnProtocol::openvpn, "only.example", 1194,
       R"j({"tag":"proxy","protocol":"openvpn","settings":{"ovpnText":"remote only.example 1194\n",
          "remoteHost":"only.example","remotePort":1194,"proto":"udp","cipher":"AES-256-GCM",
          "auth":"SHA256","devType":"tun","caCertPem":"","clientCertPem":"","clientKeyPem":"",
          "tlsAuthKeyPem":null,"tlsCryptKeyPem":null}})j"},
  };
  return cases;
}

void expectCase(const ParsedServer& server, const LinkCase& c) {
  EXPECT_EQ(server.remark, c.remark);
  EXPECT_EQ(server.protocol, c.protocol);
  EXPECT_EQ(server.address, c.address);
  EXPECT_EQ(server.port, c.port);
  expectSameJson(server.outbound, c.outbound);
}

std::string bodyOf(const std::vector<LinkCase>& cases) {
  std::string body;
  for (const LinkCase& c : cases) body += c.link + "\r\n";
  return body;
}

TEST(ParsedOutbound, EachSchemeAndTransportBuildsTheSameObject) {
  for (const LinkCase& c : linkCases()) {
    SCOPED_TRACE(c.name);
    expectCase(parseOne(c.link), c);
  }
}

TEST(ParsedOutbound, SubscriptionServersBuildTheSameObjectsAfterTheBodyIsGone) {
  const std::vector<LinkCase>& cases = linkCases();
  for (const bool wrapped : {false, true}) {
    SCOPED_TRACE(wrapped ? "Base64-wrapped" : "plain");
    // The body lives only during the parse: the servers must not point into it.
    auto body = std::make_unique<std::string>(bodyOf(cases));
    if (wrapped) *body = base64(*body);
    SubscriptionParseResult result = ProtocolParser::parseSubscriptionCounted(*body);
    body->assign(body->size(), '#');
    body.reset();
    EXPECT_EQ(result.skipped, 0);
    ASSERT_EQ(result.servers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      expectCase(result.servers[i], cases[i]);
    }
  }
}

TEST(ParsedOutbound, CopiesAndMovesKeepTheObjectWhetherBuiltOrNot) {
  for (const LinkCase& c : linkCases()) {
    SCOPED_TRACE(c.name);
    ParsedServer original = parseOne(c.link);
    const ParsedServer copiedBeforeUse = original;
    ParsedServer assigned;
    assigned = original;
    const Json& first = original.outbound.json();
    EXPECT_EQ(&original.outbound.json(), &first) << "built once, then kept";
    const ParsedServer copiedAfterUse = original;
    ParsedServer moved = std::move(original);
    const ParsedServer* const all[] = {&copiedBeforeUse, &assigned, &copiedAfterUse, &moved};
    for (const ParsedServer* server : all)
      expectCase(*server, c);
    EXPECT_EQ(&moved.outbound.json(), &first) << "a move hands over the built object";
  }
}

TEST(ParsedOutbound, ThreadsReadingAtOnceShareOneObject) {
  for (const LinkCase& c : linkCases()) {
    SCOPED_TRACE(c.name);
    const ParsedServer server = parseOne(c.link);
    std::vector<const Json*> seen(4, nullptr);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i)
      readers.emplace_back([&, i] { seen[i] = &server.outbound.json(); });
    for (std::thread& reader : readers) reader.join();
    for (const Json* object : seen) EXPECT_EQ(object, seen.front());
    expectCase(server, c);
  }
}

TEST(ParsedOutbound, GivenObjectsAndTheEmptyOneReadAsJson) {
  const Json given = {{"protocol", "openvpn"}, {"settings", {{"ovpnText", "x"}}}};
  ParsedServer server{"r", VpnProtocol::openvpn, "h", 1, given};
  EXPECT_EQ(server.outbound.json(), given);
  EXPECT_EQ(server.outbound.at("/settings/ovpnText"_json_pointer), "x");
  EXPECT_TRUE(server.outbound.contains("settings"));
  server.outbound = Json::object();
  EXPECT_EQ(server.outbound.json(), Json::object());
  EXPECT_TRUE(ParsedServer().outbound.json().is_null());
}

struct BadCase {
  const char* name;
  std::string link;
  const char* failure;  // as failureOf reports it
};

// {"a":{"a":…1…}}: `levels` objects inside one another.
std::string nestedObject(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"a":)";
  return text + "1" + std::string(levels, '}');
}

TEST(ParsedOutbound, BadLinksFailAsBeforeAndAreSkipped) {
  const BadCase cases[] = {
      {"unknown scheme", "socks://a@b:1",
       "no result"},
      {"vless without @", "vless://v.example:443",
       "ParseException: VLESS URI 格式错误"},
      {"vless bad remark escape", "vless://id@v.example:443#%zz",
       "invalid_argument"},
      {"vless bad query escape", "vless://id@v.example:443?sni=%4",
       "invalid_argument"},
      {"vless query not UTF-8", "vless://id@v.example:443?host=%FF",
       "invalid_argument"},
      {"vless no port colon", "vless://id@v.example",
       "out_of_range"},
      {"vless ipv6 without bracket close", "vless://id@[2001:db8::1:443",
       "invalid_argument"},
      {"vless ipv6 without port", "vless://id@[2001:db8::1]",
       "out_of_range"},
      {"vmess bad base64", "vmess://not*base64",
       "ParseException: VMess Base64 解析失败"},
      {"vmess invalid json", vmessLink("{\"add\":"),
       "json"},
      {"vmess not an object", vmessLink("[1,2]"),
       "invalid_argument"},
      {"vmess port string", vmessLink(R"({"add":"m","port":"x","id":"u"})"),
       "invalid_argument"},
      {"vmess port out of range", vmessLink(R"({"add":"m","port":1e12,"id":"u"})"),
       "out_of_range"},
      {"vmess address missing", vmessLink(R"({"port":1,"id":"u"})"),
       "invalid_argument"},
      {"vmess id number", vmessLink(R"({"add":"m","port":1,"id":7})"),
       "invalid_argument"},
      {"vmess host number with ws",
       vmessLink(R"({"add":"m","port":1,"id":"u","net":"ws","host":1})"),
       "invalid_argument"},
      {"vmess path number with grpc",
       vmessLink(R"({"add":"m","port":1,"id":"u","net":"grpc","path":[]})"),
       "invalid_argument"},
      {"vmess sni number with tls",
       vmessLink(R"({"add":"m","port":1,"id":"u","tls":"tls","sni":false})"),
       "invalid_argument"},
      {"vmess net number", vmessLink(R"({"add":"m","port":1,"id":"u","net":1})"),
       "invalid_argument"},
      {"vmess ps number", vmessLink(R"({"add":"m","port":1,"id":"u","ps":1})"),
       "invalid_argument"},
      {"vmess scy number", vmessLink(R"({"add":"m","port":1,"id":"u","scy":1})"),
       "invalid_argument"},
      {"vmess aid string", vmessLink(R"({"add":"m","port":1,"id":"u","aid":"x"})"),
       "invalid_argument"},
      {"trojan without @", "trojan://t.example:443",
       "out_of_range"},
      {"trojan bad password escape", "trojan://p%zz@t.example:443",
       "invalid_argument"},
      {"trojan password not UTF-8", "trojan://p%C3@t.example:443",
       "invalid_argument"},
      {"ss without @ and not base64", "ss://###",
       "ParseException: SS URI 格式错误"},
      {"ss whole link without @", "ss://" + base64("m:p"),
       "ParseException: SS URI 格式错误"},
      {"ss credential without colon", "ss://" + base64("nocolon") + "@s.example:1",
       "out_of_range"},
      {"ss plain credential not UTF-8", "ss://m:%FF@s.example:1",
       "invalid_argument"},
      {"hy2 without @", "hy2://h.example:443",
       "out_of_range"},
      {"hy2 no port colon", "hy2://pw@h.example",
       "out_of_range"},
      {"openvpn bad base64", "openvpn://***",
       "ParseException: OpenVPN URI base64 解析失败"},
      {"openvpn without remote", "openvpn://" + base64("client\n"),
       "ParseException: OpenVPN .ovpn 缺少 remote 指令"},
      // Transports and plugins the core cannot carry.
      {"vless http transport", "vless://id@v.example:443?type=http&host=h.example",
       "ParseException: 不支持的传输方式 http（当前 Xray 内核已移除）"},
      {"vless h2 in capitals", "vless://id@v.example:443?type=H2&security=tls",
       "ParseException: 不支持的传输方式 H2（当前 Xray 内核已移除）"},
      {"trojan quic", "trojan://pw@t.example:443?type=quic",
       "ParseException: 不支持的传输方式 quic（当前 Xray 内核已移除）"},
      {"vmess h2", vmessLink(R"({"add":"m","port":1,"id":"u","net":"h2","tls":"tls"})"),
       "ParseException: 不支持的传输方式 h2（当前 Xray 内核已移除）"},
      {"xhttp extra is a list", "vless://id@v.example:443?type=xhttp&extra=%5B1%5D",
       "ParseException: XHTTP extra 不是 JSON 对象"},
      {"xhttp extra is not JSON", "trojan://pw@t.example:443?type=xhttp&extra=%7Bmode",
       "ParseException: XHTTP extra 不是 JSON 对象"},
      {"xhttp extra nested too deep",
       "vless://id@v.example:443?type=xhttp&extra=" +
           link_encoding::percentEncode(nestedObject(17)),
       "ParseException: XHTTP extra 嵌套过深"},
      {"xhttp unknown mode", "vless://id@v.example:443?type=xhttp&mode=stream",
       "ParseException: XHTTP mode 无效: stream"},
      {"vmess xhttp unknown mode",
       vmessLink(R"({"add":"m","port":1,"id":"u","net":"xhttp","mode":"packet"})"),
       "ParseException: XHTTP mode 无效: packet"},
      {"ss plugin after the authority",
       "ss://" + base64("m:p") + "@s.example:1?plugin=obfs-local%3Bobfs%3Dhttp#o",
       "ParseException: 不支持的 Shadowsocks 插件 obfs-local（Xray 内核无法承载）"},
      {"ss plugin after a path",
       "ss://" + base64("m:p") + "@s.example:1/?group=g&plugin=v2ray-plugin%3Bmode%3Dwebsocket",
       "ParseException: 不支持的 Shadowsocks 插件 v2ray-plugin（Xray 内核无法承载）"},
      {"ss plugin after a whole-link payload",
       "ss://" + base64("m:p@s.example:1") + "?plugin=v2ray-plugin#w",
       "ParseException: 不支持的 Shadowsocks 插件 v2ray-plugin（Xray 内核无法承载）"},
      {"ss plugin with a bad escape", "ss://m:p@s.example:1?plugin=obfs%zz",
       "ParseException: 不支持的 Shadowsocks 插件 obfs%zz（Xray 内核无法承载）"},
      {"line not UTF-8", "vless://id@v.example:443#\xFF",
       "ParseException: the link is not valid UTF-8"},
  };
  // Around the bad lines, one good line first and one last. The body with a byte that is
  // not UTF-8 is read line by line as plain text (a decoded body must be UTF-8 as a whole).
  std::string body = "vless://id@first.example:1#first\n";
  std::string utf8Body = body;
  int utf8Lines = 0;
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf(c.link), c.failure);
    body += c.link + "\n";
    if (std::string_view(c.failure) != "ParseException: the link is not valid UTF-8") {
      utf8Body += c.link + "\n";
      ++utf8Lines;
    }
  }
  const std::string last = "hy2://pw@last.example:2#last\n";
  const struct {
    const char* name;
    std::string body;
    int skipped;
  } bodies[] = {
      {"plain, with a bad byte", body + last, static_cast<int>(std::size(cases))},
      {"plain", utf8Body + last, utf8Lines},
      {"Base64-wrapped", base64(utf8Body + last), utf8Lines},
  };
  ASSERT_LT(utf8Lines, static_cast<int>(std::size(cases)));
  for (const auto& b : bodies) {
    SCOPED_TRACE(b.name);
    const SubscriptionParseResult result = ProtocolParser::parseSubscriptionCounted(b.body);
    ASSERT_EQ(result.servers.size(), 2u);
    EXPECT_EQ(result.servers[0].remark, "first");
    EXPECT_EQ(result.servers[1].remark, "last");
    EXPECT_EQ(result.servers[1].outbound.at("/streamSettings/hysteriaSettings/auth"_json_pointer),
              "pw");
    EXPECT_EQ(result.skipped, b.skipped);
  }
}

}  // namespace
}  // namespace korvanta::app
