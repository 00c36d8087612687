// The filter for untrusted profiles: what is dropped (and said so), what stays.

#include "runner/vpn/openvpn_directive_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanta {
namespace {

using namespace std::string_literals;

// Each of these lines alone is dropped, reported under the directive's name.
struct DroppedCase {
  std::string line;
  std::string name;
};

TEST(OpenVpnDirectiveFilter, DropsEveryUnsafeDirective) {
  const std::vector<DroppedCase> cases = {
      {"up /etc/openvpn/up.sh", "up"},
      {"down /x", "down"},
      {"route-up /x", "route-up"},
      {"route-pre-down /x", "route-pre-down"},
      {"ipchange /x", "ipchange"},
      {"tls-verify /x", "tls-verify"},
      {"learn-address /x", "learn-address"},
      {"client-connect /x", "client-connect"},
      {"client-disconnect /x", "client-disconnect"},
      {"auth-user-pass-verify /x via-env", "auth-user-pass-verify"},
      {"tls-crypt-v2-verify /x", "tls-crypt-v2-verify"},
      {"dns-updown /x", "dns-updown"},
      {"plugin /usr/lib/openvpn/plugin.so", "plugin"},
      {"iproute /bin/sh", "iproute"},
      {"script-security 2", "script-security"},
      {"script-security 0", "script-security"},
      {"log /etc/passwd", "log"},
      {"log-append /root/.bashrc", "log-append"},
      {"syslog", "syslog"},
      {"status /tmp/status 1", "status"},
      {"writepid /etc/shadow", "writepid"},
      {"cd /", "cd"},
      {"chroot /tmp", "chroot"},
      {"config /etc/other.conf", "config"},
      {"daemon", "daemon"},
      {"tmp-dir /tmp", "tmp-dir"},
      {"dev-node /dev/sda", "dev-node"},
      {"rmtun", "rmtun"},
      {"engine dynamic", "engine"},
      {"providers /tmp/evil", "providers"},
      {"pkcs11-providers /tmp/evil.so", "pkcs11-providers"},
      {"management 0.0.0.0 7505", "management"},
      {"management-hold", "management-hold"},
      {"ca /etc/ssl/ca.pem", "ca"},
      {"cert /root/client.crt", "cert"},
      {"key /root/client.key", "key"},
      {"tls-auth /root/ta.key 1", "tls-auth"},
      {"tls-crypt /root/tc.key", "tls-crypt"},
      {"pkcs12 /root/c.p12", "pkcs12"},
      {"dh /root/dh.pem", "dh"},
      {"crl-verify /root/crl.pem", "crl-verify"},
      {"secret /root/static.key", "secret"},
      {"extra-certs /root/extra.pem", "extra-certs"},
      {"auth-user-pass /root/creds.txt", "auth-user-pass"},
      {"askpass /root/pass.txt", "askpass"},
      {"http-proxy proxy.example 8080 /root/proxy-auth.txt", "http-proxy"},
      {"socks-proxy proxy.example 1080 /root/socks-auth.txt", "socks-proxy"},
      // The same behind OpenVPN's other spellings.
      {"--up /x", "up"},
      {"\"up\" /x", "up"},
      {"UP /x", "UP"},
      {"setenv opt up /x", "up"},
      {"setenv opt setenv opt writepid /x", "writepid"},
      {"setenv opt --log /x", "log"},
  };
  for (const DroppedCase& c : cases) {
    SCOPED_TRACE(c.line);
    const FilteredProfile filtered = FilterUntrustedDirectives("client\n" + c.line + "\nverb 3\n");
    EXPECT_EQ(filtered.text, "client\nverb 3\n");
    EXPECT_EQ(filtered.dropped, std::vector<std::string>{"'" + c.name + "' on line 2"});
  }
}

TEST(OpenVpnDirectiveFilter, KeepsWhatAConnectionNeeds) {
  const std::string profile =
      "client\r\n"
      "dev tun\n"
      "proto udp\n"
      "remote vpn.example 1194\n"
      "resolv-retry infinite\n"
      "nobind\n"
      "persist-key\n"
      "auth-user-pass\n"
      "askpass\n"
      "dh none\n"
      "http-proxy proxy.example 8080 auto\n"
      "socks-proxy proxy.example 1080\n"
      "setenv CLIENT_NAME laptop\n"
      "setenv opt block-outside-dns\n"
      "key-direction 1\n"
      "# up /commented/out\n"
      "\n"
      "<ca>\n-----BEGIN CERTIFICATE-----\nup /x\n-----END CERTIFICATE-----\n</ca>\n"
      "<tls-auth>\nKEY\n</tls-auth>\n"
      "<auth-user-pass>\nuser\npass\n</auth-user-pass>\n";
  const FilteredProfile filtered = FilterUntrustedDirectives(profile);
  EXPECT_EQ(filtered.text, profile);
  EXPECT_TRUE(filtered.dropped.empty());
}

struct BlockCase {
  const char* name;
  std::string profile;
  std::string kept;
  std::vector<std::string> dropped;
};

TEST(OpenVpnDirectiveFilter, BlocksAndUnreadableLines) {
  const std::vector<BlockCase> cases = {
      {"UnknownBlockDroppedWhole",
       "<up>\n/bin/sh\n</up>\nverb 3\n",
       "verb 3\n",
       {"inline block <up> on line 1"}},
      {"ConnectionFiltered",
       "<connection>\nremote a 1194\nhttp-proxy p 80 /etc/passwd\n</connection>\n",
       "<connection>\nremote a 1194\n</connection>\n",
       {"'http-proxy' on line 3"}},
      {"BlockInsideConnectionEndsWithIt",
       "<connection>\n<up>\n/bin/sh\n</connection>\nup /x\n",
       "<connection>\n</connection>\n",
       {"inline block <up> on line 2", "'up' on line 5"}},
      {"NestedConnectionDropped",
       "<connection>\n<connection>\nremote a\n</connection>\nup /x\n",
       "<connection>\n</connection>\n",
       {"inline block <connection> on line 2", "'up' on line 5"}},
      {"DirectiveAfterEarlyCloseTag",
       "<ca>\nA\n </ca> trailing\nup /x\n",
       "<ca>\nA\n </ca> trailing\n",
       {"'up' on line 4"}},
      {"LongLineDropped",
       "verb 3\nsetenv X " + std::string(250, 'A') + "up /x\nmute 1\n",
       "verb 3\nmute 1\n",
       {"an unreadable line on line 2"}},
      {"NulLineDropped", "verb 3\nup\0 /x\n"s, "verb 3\n", {"an unreadable line on line 2"}},
      {"BadQuotingDropped", "verb 3\nup \"/x\n", "verb 3\n", {"an unreadable line on line 2"}},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FilteredProfile filtered = FilterUntrustedDirectives(c.profile);
    EXPECT_EQ(filtered.text, c.kept);
    EXPECT_EQ(filtered.dropped, c.dropped);
  }
}

}  // namespace
}  // namespace korvanta
