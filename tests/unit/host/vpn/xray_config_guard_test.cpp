// What an Xray configuration may not ask the root-run core to open.
#include "runner/vpn/xray_config_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanta {
namespace {

// An entry starts with the log key and its value as JSON text, so the number 7 becomes log.error=7
// and is reported like a path, while a geo file reference is the whole string in single quotes. An
// empty string, "none" and null name no file. Text that does not parse gives the same empty list
// as a harmless configuration, so an empty result says nothing about valid JSON.
TEST(XrayConfigGuard, NamesEveryFileAConfigurationWouldOpen) {
  struct Case {
    std::string config;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      // What the app sends: a log level and the core's own geo files.
      {R"({"log":{"loglevel":"warning"},"routing":{"rules":[{"ip":["geoip:private"],"outboundTag":"direct"}]}})", {}},
      {R"({"log":{"access":"","error":"none"}})", {}},
      {R"({"log":{"access":null}})", {}},
      {R"({"log":{"access":"/etc/shadow"}})", {R"(log.access="/etc/shadow")"}},
      {R"({"log":{"loglevel":"debug","error":"/root/.bashrc","access":"/tmp/a"}})",
       {R"(log.access="/tmp/a")", R"(log.error="/root/.bashrc")"}},
      {R"({"log":{"error":7}})", {"log.error=7"}},
      {R"({"routing":{"rules":[{"domain":["ext:../../etc/passwd:x"]}]}})", {"'ext:../../etc/passwd:x'"}},
      {R"({"dns":{"servers":[{"domains":["ext-domain:evil.dat:tag"]}]}})", {"'ext-domain:evil.dat:tag'"}},
      {"not json", {}},
  };
  // The vectors are compared in order: log.access comes before log.error even in the row whose
  // JSON lists error first.
  for (const Case& c : cases) EXPECT_EQ(XrayConfigFileReferences(c.config), c.files) << c.config;
}

// Two names have to match the service's device exactly, the requested one and that of each TUN
// inbound. 'Korvanta' is refused for its capital letter although the inbound beside it is right.
TEST(XrayConfigGuard, AllowsOnlyTheServicesOwnDevice) {
  struct Case {
    std::string config;
    std::string requested;
    std::string refusal;  // empty: allowed
  };
  const std::string refused = "the VPN service runs its tunnel on its own device 'korvanta' only, not on ";
  // One good inbound does not cover for another: korvanta followed by eth0 is refused, naming
  // eth0. A name that is not a string counts as no name, and a configuration without inbounds
  // passes.
  const std::vector<Case> cases = {
      {R"({"inbounds":[{"protocol":"tun","settings":{"name":"korvanta","mtu":1500}},{"protocol":"socks"}]})",
       "korvanta", ""},
      {R"({"inbounds":[]})", "korvanta", ""},
      {R"({"inbounds":[{"protocol":"tun","settings":{"name":"korvanta"}}]})", "Korvanta", refused + "'Korvanta'"},
      {R"({"inbounds":[{"protocol":"tun","settings":{"name":"lo"}}]})", "korvanta", refused + "'lo'"},
      {R"({"inbounds":[{"protocol":"tun","settings":{}}]})", "korvanta",
       refused + "the core's default device (a TUN inbound without a name)"},
      {R"({"inbounds":[{"protocol":"tun","settings":{"name":7}}]})", "korvanta",
       refused + "the core's default device (a TUN inbound without a name)"},
      {R"({"inbounds":[{"protocol":"tun","settings":{"name":"korvanta"}},{"protocol":"tun","settings":{"name":"eth0"}}]})",
       "korvanta", refused + "'eth0'"},
      {"not json", "korvanta", ""},  // the core refuses it itself
  };
  for (const Case& c : cases) EXPECT_EQ(XrayDeviceRefusal(c.config, c.requested, "korvanta"), c.refusal) << c.config;
}

// The port and the refusal exclude each other: a row has a port with an empty refusal, or no port
// and a reason.
TEST(XrayConfigGuard, AProxyOnlyStartNeedsALoopbackSocksInboundAndNoDevice) {
  struct Case {
    std::string config;
    std::optional<std::uint16_t> port;
    std::string refusal;
  };
  const std::string noSocks = "a proxy-only start needs a SOCKS inbound on 127.0.0.1";
  // Inbounds are searched in order and the HTTP one is skipped, so the first row gives 10808. A
  // TUN inbound refuses the start even after a usable SOCKS one. Port 70000 does not fit in 16
  // bits; cut down to them it would pass as 4464, so the range has to be checked before the value
  // is narrowed.
  const std::vector<Case> cases = {
      {R"({"inbounds":[{"protocol":"http","listen":"127.0.0.1","port":10809},)"
       R"({"protocol":"socks","listen":"127.0.0.1","port":10808}]})",
       10808, ""},
      // The first usable one counts.
      {R"({"inbounds":[{"protocol":"socks","listen":"127.0.0.1","port":1080},)"
       R"({"protocol":"socks","listen":"127.0.0.1","port":10808}]})",
       1080, ""},
      {R"({"inbounds":[{"protocol":"socks","listen":"127.0.0.1","port":10808},)"
       R"({"protocol":"tun","settings":{"name":"korvanta"}}]})",
       std::nullopt, "a proxy-only start must not open a tunnel device"},
      // Listening beyond this machine, or on no fixed port, is no local proxy to wait for.
      {R"({"inbounds":[{"protocol":"socks","listen":"0.0.0.0","port":10808}]})", std::nullopt, noSocks},
      {R"({"inbounds":[{"protocol":"socks","port":10808}]})", std::nullopt, noSocks},
      {R"({"inbounds":[{"protocol":"socks","listen":"127.0.0.1","port":"10808-10810"}]})", std::nullopt, noSocks},
      {R"({"inbounds":[{"protocol":"socks","listen":"127.0.0.1","port":70000}]})", std::nullopt, noSocks},
      {R"({"inbounds":[]})", std::nullopt, noSocks},
      {"not json", std::nullopt, "a proxy-only start needs a configuration with inbounds"},
  };
  // Both fields are checked with EXPECT, so a wrong port does not hide a wrong refusal in the same
  // row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    const ProxyOnlyInbound read = XrayProxyOnlyInbound(c.config);
    EXPECT_EQ(read.socksPort, c.port);
    EXPECT_EQ(read.refusal, c.refusal);
  }
}

}  // namespace
}  // namespace korvanta
