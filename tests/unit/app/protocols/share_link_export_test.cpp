// ParsedServer::toUri: the compact links stored as rawUri, and parse → export → parse.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/unit/app/protocols/share_link_test_support.h"

namespace korvanta::app {
namespace {

using test::base64;
using test::parseOne;
using test::vmessLink;

// Returns the decoded text between the scheme and the fragment. The scheme is cut off by length
// alone and not compared, so the caller must know that the link starts with it. Without a '#',
// find gives npos and substr keeps the whole rest, which is the vmess case. A payload that fails
// to decode becomes a marker text, so the comparison in the caller fails with a readable message.
std::string decodedPayload(const std::string& link, std::string_view scheme) {
  std::string_view encoded = std::string_view(link).substr(scheme.size());
  encoded = encoded.substr(0, encoded.find('#'));
  return link_encoding::decodeBase64Text(encoded).value_or("<not base64>");
}

// Each link is parsed and written again, and the full string is compared, so parameter order and
// percent-encoding are part of what is fixed here. Example: the trojan user part "p%40ss+w%2Fd" is
// read as "p@ss+w/d", with the plus taken literally, and comes back as "p%40ss%2Bw%2Fd". In the
// trojan XHTTP case the input names neither security nor sni, yet the export has security=tls and
// the host t.example as sni.
TEST(ShareLinkExport, WritesCompactLinks) {
  const struct {
    const char* name;
    std::string link;
    const char* exported;
  } cases[] = {
      {"vless drops its query",
       "vless://id-1@h.example:8443?type=ws&security=tls&path=%2Fws#%E9%A6%99%E6%B8%AF+%E8%8A%82"
       "%E7%82%B9",
       // the remark "香港+节点" is written back with "+" escaped
       "vless://id-1@h.example:8443#%E9%A6%99%E6%B8%AF%2B%E8%8A%82%E7%82%B9"},
      {"remark with a blank and Chinese", "vless://id@h:1#%E9%A6%99%E6%B8%AF%20%E8%8A%82%E7%82%B9",
       "vless://id@h:1#%E9%A6%99%E6%B8%AF%20%E8%8A%82%E7%82%B9"},
      {"trojan password is encoded", "trojan://p%40ss+w%2Fd@t.example:443?sni=x#T 1",
       "trojan://p%40ss%2Bw%2Fd@t.example:443#T%201"},
      {"shadowsocks credential in standard Base64",
       "ss://aes-256-gcm:secret@s.example:8389#SS%20One",
       "ss://YWVzLTI1Ni1nY206c2VjcmV0@s.example:8389#SS%20One"},
      {"hysteria2 reads the password from the transport settings",
       "hysteria2://pa%2Bss@hy.example:8443?sni=real.example#Hy",
       "hy2://pa%2Bss@hy.example:8443#Hy"},
      {"empty remark keeps the '#'", "vless://id@h:1", "vless://id@h:1#"},
      // XHTTP links keep their transport and security: without them they name TCP.
      {"vless xhttp with REALITY",
       "vless://id@h.example:443?security=reality&type=xhttp&mode=stream-up&host=cdn.example"
       "&extra=%7B%22noSSEHeader%22%3Atrue%7D&sni=www.example.com&fp=chrome&pbk=KEY&sid=ab"
       "&spx=%2Fp&path=%2Fx#X",
       "vless://id@h.example:443?type=xhttp&path=%2Fx&host=cdn.example&mode=stream-up"
       "&extra=%7B%22noSSEHeader%22%3Atrue%7D&security=reality&sni=www.example.com&fp=chrome"
       "&pbk=KEY&sid=ab&spx=%2Fp#X"},
      {"vless xhttp plain, no server name", "vless://id@10.0.0.1:80?type=splithttp#P",
       "vless://id@10.0.0.1:80?type=xhttp&path=%2F&security=none#P"},
      {"trojan xhttp with alpn", "trojan://pw@t.example:443?type=xhttp&alpn=h2,http/1.1#T",
       "trojan://pw@t.example:443?type=xhttp&path=%2F&security=tls&sni=t.example"
       "&alpn=h2%2Chttp%2F1.1#T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseOne(c.link).toUri(), c.exported);
  }
}

// The decoded JSON is compared as text, not as parsed JSON, so a changed key order or an added
// blank fails. The export is lossy on purpose of the format: in the gRPC case "scy":"none" returns
// as "auto", the path "svc" as an empty string, and sni is left out. The "mode" key is present
// just in the XHTTP result.
TEST(ShareLinkExport, VmessPayloadHasFixedKeysInOrderWithoutBlanks) {
  const struct {
    const char* name;
    std::string payload;
    const char* exported;
  } cases[] = {
      {"grpc with tls",
       R"({"ps":"节点 1","add":"v.example","port":443,"id":"u-1","aid":2,"scy":"none",
           "net":"grpc","path":"svc","tls":"tls","sni":"s.example"})",
       R"({"v":"2","ps":"节点 1","add":"v.example","port":443,"id":"u-1","aid":2,"scy":"auto",)"
       R"("net":"grpc","type":"none","host":"","path":"","tls":"tls"})"},
      {"xhttp keeps host, path and mode",
       R"({"add":"v.example","port":443,"id":"u-3","net":"xhttp","host":"cdn.example",
           "path":"/x","mode":"packet-up","tls":"tls"})",
       R"({"v":"2","ps":"","add":"v.example","port":443,"id":"u-3","aid":0,"scy":"auto",)"
       R"("net":"xhttp","type":"none","host":"cdn.example","path":"/x","tls":"tls",)"
       R"("mode":"packet-up"})"},
      {"defaults", R"({"add":"v.example","port":80,"id":"u-2"})",
       R"({"v":"2","ps":"","add":"v.example","port":80,"id":"u-2","aid":0,"scy":"auto",)"
       R"("net":"tcp","type":"none","host":"","path":"","tls":""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = parseOne(vmessLink(c.payload)).toUri();
    // Must be fatal and come first, because decodedPayload removes the prefix without checking it.
    ASSERT_TRUE(link.starts_with("vmess://"));
    // The remark travels inside the payload as "ps", so a vmess link has no fragment.
    EXPECT_EQ(link.find('#'), std::string::npos);
    EXPECT_EQ(decodedPayload(link, "vmess://"), c.exported);
  }
}

ParsedServer openVpnDescriptor(Json settings, std::string remark = "Office 1") {
  Json outbound = {{"tag", "proxy"}, {"protocol", "openvpn"}, {"settings", std::move(settings)}};
  return ParsedServer{std::move(remark), VpnProtocol::openvpn, "vpn.example", 1194,
                      std::move(outbound)};
}

TEST(ShareLinkExport, OpenVpnProfileWrittenFromDescriptorFields) {
  // Expected head of the profile when devType, proto, cipher and auth are missing from the
  // settings: tun, udp, AES-256-GCM and SHA256 are the defaults. The second case sets all four and
  // so spells out its own head.
  const std::string directives =
      "client\ndev tun\ndev-type tun\nproto udp\nremote vpn.example 1195\n"
      "resolv-retry infinite\nnobind\npersist-key\npersist-tun\n"
      "cipher AES-256-GCM\nauth SHA256\nverb 3\nremote-cert-tls server\n";
  // A PEM field that is an empty string, null or missing produces no block; the first case has one
  // of each. "key-direction 1" goes with tls-auth and is absent when tls-crypt is written. An
  // ovpnText of blanks and line breaks counts as missing, whereas real text is used byte for byte,
  // including its leading blank.
  const struct {
    const char* name;
    Json settings;
    std::string profile;
  } cases[] = {
      {"tls-auth key and CA block, blank text",
       {{"ovpnText", "  \n "}, {"remoteHost", "vpn.example"}, {"remotePort", 1195},
        {"caCertPem", "CA-LINE-1\nCA-LINE-2"}, {"clientCertPem", ""},
        {"tlsAuthKeyPem", "TA"}, {"tlsCryptKeyPem", nullptr}},
       directives +
           "<tls-auth>\nTA\n</tls-auth>\nkey-direction 1\n<ca>\nCA-LINE-1\nCA-LINE-2\n</ca>\n"},
      {"tls-crypt wins over tls-auth; all three PEM blocks in order",
       {{"remoteHost", "vpn.example"}, {"remotePort", 1195}, {"devType", "tap"},
        {"proto", "tcp"}, {"cipher", "AES-128-CBC"}, {"auth", "SHA1"},
        {"caCertPem", "CA"}, {"clientCertPem", "CERT"}, {"clientKeyPem", "KEY"},
        {"tlsAuthKeyPem", "TA"}, {"tlsCryptKeyPem", "TC"}},
       "client\ndev tap\ndev-type tap\nproto tcp\nremote vpn.example 1195\n"
       "resolv-retry infinite\nnobind\npersist-key\npersist-tun\n"
       "cipher AES-128-CBC\nauth SHA1\nverb 3\nremote-cert-tls server\n"
       "<tls-crypt>\nTC\n</tls-crypt>\n<ca>\nCA\n</ca>\n<cert>\nCERT\n</cert>\n"
       "<key>\nKEY\n</key>\n"},
      {"stored text used unchanged",
       {{"ovpnText", " remote a.example 1\n"}, {"remoteHost", "ignored"}},
       " remote a.example 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = openVpnDescriptor(c.settings).toUri();
    EXPECT_EQ(decodedPayload(link, "openvpn://"), c.profile);
    EXPECT_TRUE(link.ends_with("#Office%201"));
  }
}

TEST(ShareLinkExport, ReparsingGivesTheSameServer) {
  const std::string profile =
      "client\nremote o.example 1195 udp\n<ca>\nCA\n</ca>\n<tls-crypt>\nTC\n</tls-crypt>\n";
  // The values are picked to break careless escaping: a password with ':', '@', '+', '/' and '=',
  // one with a literal '%', a remark containing '#' ("L%23"), and IPv6 hosts that need their
  // brackets to keep the port apart.
  const std::string links[] = {
      "ss://" + base64("chacha20-ietf-poly1305:p@ss:w+/=") + "@s.example:8388#S%20%E9%A6%99",
      "trojan://p%40ss%25w%2Bd@t.example:443?sni=x#T+%E9%A6%99",
      "hy2://p%3Ass%20w@h.example:8443#H",
      "vless://uuid-1@l.example:443?type=ws&security=tls#L%23",
      vmessLink(R"({"ps":"V 节点","add":"v.example","port":8443,"id":"u","aid":1,"net":"ws",
                    "tls":"tls"})"),
      "openvpn://" + base64(profile) + "#O%20%E9%A6%99",
      "trojan://pw@[2001:db8::1]:8443?sni=x#T6",
      "vless://uuid-1@[::1]:443?type=ws&security=tls#L6",
      "vless://uuid-1@x.example:443?type=xhttp&path=%2Fa%20b&host=c.example&mode=auto"
      "&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%2C%22xmux%22%3A%7B%22cMaxReuseTimes%22"
      "%3A%2264-128%22%7D%7D&security=reality&sni=www.example.com&fp=chrome&pbk=K&sid=ab&spx="
      "#X%20%E9%A6%99",
      "vless://uuid-1@x.example:443?type=xhttp&security=tls&alpn=h3&fp=firefox#XT",
      "trojan://p%40w@x.example:443?type=xhttp&sni=s.example&extra=%7B%7D#XJ",
      vmessLink(R"({"ps":"VX","add":"v.example","port":443,"id":"u","net":"xhttp",
                    "host":"h.example","path":"/v","mode":"stream-one","tls":"tls"})"),
  };
  for (const auto& link : links) {
    SCOPED_TRACE(link);
    // The first parse sees the full link and the second only what the export kept, so a difference
    // between them is something lost or altered by toUri.
    const ParsedServer first = parseOne(link);
    const ParsedServer again = parseOne(first.toUri());
    EXPECT_EQ(again.protocol, first.protocol);
    EXPECT_EQ(again.remark, first.remark);
    EXPECT_EQ(again.address, first.address);
    EXPECT_EQ(again.port, first.port);
    EXPECT_EQ(again.outbound.at("settings"), first.outbound.at("settings"));
    const auto network = "/streamSettings/network"_json_pointer;
    // contains is asked first because at() throws when the path does not exist.
    const bool xhttp =
        first.outbound.contains(network) && first.outbound.at(network) == Json("xhttp");
    // How much of the transport can be compared depends on what the compact link carries. XHTTP
    // links keep their transport, and hysteria2 has its password there, so both must match in
    // full. A vless link with type=ws and security=tls loses its query, so nothing is checked for
    // it beyond the settings. An XHTTP vmess link takes this branch, not the next.
    if (first.protocol == VpnProtocol::hysteria2 || xhttp) {
      EXPECT_EQ(again.outbound.at("streamSettings"), first.outbound.at("streamSettings"));
    } else if (first.protocol == VpnProtocol::vmess) {
      // Other vmess payloads carry the transport only as "net" and "tls", so just these two values
      // are compared.
      EXPECT_EQ(again.outbound.at("/streamSettings/security"_json_pointer),
                first.outbound.at("/streamSettings/security"_json_pointer));
      EXPECT_EQ(again.outbound.at("/streamSettings/network"_json_pointer),
                first.outbound.at("/streamSettings/network"_json_pointer));
    }
  }
}

// Pairs each protocol with outbounds that go wrong at successive depths: no settings, empty
// settings, empty arrays, and numbers where the password and id should be strings. Missing keys,
// bad indexes and wrong types raise different nlohmann exceptions, so the common base class is
// expected.
TEST(ShareLinkExport, OutboundOfAnotherShapeFailsWithAJsonError) {
  const Json shapes[] = {
      Json::object(),
      Json::parse(R"({"settings":{}})"),
      Json::parse(R"({"settings":{"servers":[],"vnext":[]}})"),
      Json::parse(R"({"settings":{"servers":[{"password":5,"method":"m"}],
                      "vnext":[{"users":[{"id":7}]}]},"streamSettings":{}})"),
  };
  for (VpnProtocol protocol : kAllVpnProtocols) {
    for (const Json& outbound : shapes) {
      SCOPED_TRACE(std::string(name(protocol)) + " " + outbound.dump());
      // Built directly, so the malformed outbound reaches toUri without passing through the
      // parser.
      const ParsedServer server{"r", protocol, "h", 1, outbound};
      EXPECT_THROW((void)server.toUri(), nlohmann::json::exception);
    }
  }
}

}  // namespace
}  // namespace korvanta::app
