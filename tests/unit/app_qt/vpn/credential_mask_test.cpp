/*
 * Runs the masking of credentials over sample texts in several forms: core configurations in JSON,
 * an OpenVPN profile with inline blocks, and plain pairs of name and value. For each text it
 * searches the result for what must be gone and for what must still be readable, so masking too
 * little and masking too much both fail.
 */
#include "app/base/vpn/credential_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanta::app {
namespace {

struct MaskCase {
  const char* name;
  std::string input;
  std::vector<std::string> hidden;  // must not survive
  // May also name text that the masking itself puts in, such as "***" or "<key>***</key>", which
  // shows that the block's tags stay and its body is replaced.
  std::vector<std::string> kept;    // must survive
};

TEST(CredentialMaskTest, HidesCredentialsAndKeepsTheRest) {
  const MaskCase cases[] = {
      {"xray vless with reality",
       R"({"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"node.example","port":443,)"
       R"("users":[{"id":"b831381d-6324-4d53-ad4f-8cda48b30811","flow":"xtls-rprx-vision"}]}]},)"
       R"("streamSettings":{"realitySettings":{"publicKey":"pUbKeY123","shortId":"ab12","serverName":"sni.example"}}}]})",
       {"b831381d-6324-4d53-ad4f-8cda48b30811", "pUbKeY123", "ab12"},
       {"node.example", "443", "xtls-rprx-vision", "sni.example", "***"}},
      {"trojan and shadowsocks passwords",
       R"({"outbounds":[{"settings":{"servers":[{"address":"1.2.3.4","password":"tr0jan-pw"},)"
       R"({"method":"aes-256-gcm","password":"ss-pw"}]}}]})",
       {"tr0jan-pw", "ss-pw"},
       {"1.2.3.4", "aes-256-gcm"}},
      {"openvpn inline blocks",
       "client\nremote vpn.example 1194\n<ca>\nPUBLIC-CA\n</ca>\n<key>\nPRIVATE-KEY-BODY\n</key>\n"
       "<tls-auth>\nTLS-AUTH-BODY\n</tls-auth>\nauth SHA256\n",
       {"PRIVATE-KEY-BODY", "TLS-AUTH-BODY"},
       {"remote vpn.example 1194", "PUBLIC-CA", "<key>***</key>", "auth SHA256"}},
      {"plain text pairs",
       "user=alice password=hunter2 uuid: 0000-1111 host=example.org",
       {"hunter2", "0000-1111"},
       {"user=alice", "host=example.org"}},
      {"nothing to hide", "just a line", {}, {"just a line"}},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string masked = maskCredentials(c.input);
    // With an empty list this loop checks nothing; the plain line at the end of the table is
    // covered by the kept text alone.
    for (const std::string& secret : c.hidden) EXPECT_EQ(masked.find(secret), std::string::npos) << masked;
    for (const std::string& text : c.kept) EXPECT_NE(masked.find(text), std::string::npos) << masked;
  }
}

}  // namespace
}  // namespace korvanta::app
