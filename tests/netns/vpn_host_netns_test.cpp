// The VPN service end to end on the real Linux layer: the dispatcher starts the stand-in
// core inside a namespace of the test's own, installs the tunnel, reports its states and
// traffic, and leaves the namespace as it found it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runner/platform/os_services.h"
#include "tests/netns/support/dns_packet_counter.h"
#include "tests/netns/support/vpn_host_harness.h"

namespace korvanta::test {
namespace {

constexpr const char* kUserKioslaverc =
    "[General]\nsomething=else\n\n[Proxy Settings]\nProxyType=1\n"
    "httpProxy=http://10.0.0.1 3128\nNoProxyFor=localhost,.corp\n";

class VpnHostNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root and ip netns";
  }

  static bool deviceExists(VpnHostHarness& h) {
    return h.ns().run("ip link show korvanta").exitCode == 0;
  }
  static std::string output(VpnHostHarness& h, const std::string& command) {
    return h.ns().run(command).output;
  }
  static std::int64_t trafficValue(const MethodReply& reply, const char* key) {
    const auto& map = reply.value.asMap();
    return map.at(key).asInt64();
  }
};

TEST_F(VpnHostNetns, ConnectsInstallsTheTunnelAndLeavesNothingBehind) {
  TempDir desktop("korvanta-desktop-");
  writeFile(desktop / "kioslaverc", kUserKioslaverc);
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", desktop.path().string());
  env.set("XDG_CURRENT_DESKTOP", "KDE");

  VpnHostHarness h;
  const auto plan = standardPlan();
  const std::string routesBefore = output(h, "ip route show; ip -6 route show");
  const std::string ipv6Outside = "ip -6 route get 2001:db8:202::1";
  EXPECT_NE(output(h, ipv6Outside).find("dev uplink0"), std::string::npos) << output(h, ipv6Outside);

  const MethodReply started = h.call("startVpn", h.startArguments(plan));
  ASSERT_TRUE(started.isSuccess()) << started.errorCode << " " << started.errorMessage;
  EXPECT_EQ(started.value, EncodableValue(std::string("started")));
  ASSERT_TRUE(h.waitForState("connected")) << testing::PrintToString(h.logLines());
  EXPECT_EQ(h.states(),
            (std::vector<std::string>{"connecting", "connected"}));

  // The device carries the tunnel's addresses, the default route and the DNS servers.
  const std::string addresses = output(h, "ip addr show korvanta");
  EXPECT_NE(addresses.find("inet 172.19.0.1/30"), std::string::npos) << addresses;
  EXPECT_NE(addresses.find("inet6 fd00:1234::1/64"), std::string::npos) << addresses;
  EXPECT_NE(output(h, "ip route get 1.1.1.1").find("dev korvanta"), std::string::npos);
  // IPv6 goes into the tunnel too, never around it by the dual-stack uplink.
  EXPECT_NE(output(h, ipv6Outside).find("dev korvanta"), std::string::npos) << output(h, ipv6Outside);
  const std::string resolv = readFile(h.resolvConf());
  EXPECT_NE(resolv.find("nameserver 8.8.8.8\nnameserver 9.9.9.9"), std::string::npos) << resolv;

  // The health probes are DNS queries through the device, so the core has counted bytes.
  MethodReply traffic;
  EXPECT_TRUE(h.waitUntil([&] {
    traffic = h.call("getTraffic");
    return trafficValue(traffic, "bytesIn") > 0 && trafficValue(traffic, "bytesOut") > 0;
  })) << "traffic never grew";

  const MethodReply proxyOn = h.call(
      "setSystemProxy", EncodableValue(EncodableMap{{"socksHost", std::string("127.0.0.1")},
                                                    {"socksPort", 10808},
                                                    {"httpHost", std::string("127.0.0.1")},
                                                    {"httpPort", 10809}}));
  EXPECT_EQ(proxyOn.value, EncodableValue(true));
  EXPECT_NE(readFile(desktop / "kioslaverc").find("10808"), std::string::npos);

  h.clearEvents();
  EXPECT_EQ(h.call("clearSystemProxy").value, EncodableValue(true));
  EXPECT_EQ(h.call("stopVpn").value, EncodableValue(std::string("ok")));
  h.pump();
  EXPECT_EQ(h.states(), (std::vector<std::string>{"disconnected"}));

  EXPECT_FALSE(deviceExists(h));
  EXPECT_EQ(output(h, "ip route show; ip -6 route show"), routesBefore);
  EXPECT_FALSE(std::filesystem::exists(h.privateFolder() / "xray_config.json"));
  EXPECT_TRUE(std::filesystem::exists(h.privateFolder() / "xray.log"));
  EXPECT_EQ(readFile(h.resolvConf()), VpnHostHarness::kOriginalResolvConf);
  EXPECT_EQ(readFile(desktop / "kioslaverc"), kUserKioslaverc);
}

// While connected, name resolution through the system's resolver goes into the tunnel
// only: not one DNS packet leaves by the uplink. Before, the same lookups do (which
// shows that the count sees them).
TEST_F(VpnHostNetns, NoDnsQueryLeavesByTheUplinkWhileConnected) {
  VpnHostHarness h;
  // The usual home network: the router on the uplink's own subnet answers DNS, so its
  // queries would leave by the uplink whatever the default route.
  writeFile(h.resolvConf(), "nameserver 10.200.0.1\n");
  const std::unique_ptr<NameResolver> system = createSystemNameResolver(h.resolvConf());
  const auto lookUp = [&](const std::string& round) {
    for (int i = 0; i < 5; ++i) system->resolve("name" + std::to_string(i) + "." + round + ".korvanta.test", 300);
  };
  {
    DnsPacketCounter uplink("uplink0");
    lookUp("before");
    EXPECT_GT(uplink.outgoing(), 0) << "the count saw no query before connecting";
  }

  const MethodReply started = h.call("startVpn", h.startArguments(standardPlan()));
  ASSERT_TRUE(started.isSuccess()) << started.errorMessage;
  ASSERT_TRUE(h.waitForState("connected")) << testing::PrintToString(h.logLines());
  {
    DnsPacketCounter uplink("uplink0");
    lookUp("connected");
    EXPECT_EQ(uplink.outgoing(), 0) << readFile(h.resolvConf());
  }
  EXPECT_EQ(h.call("stopVpn").value, EncodableValue(std::string("ok")));
}

// A core that is slow to address its device after bringing it up: the host's own
// addresses must not come first, or the core fails with "file exists" and exits.
TEST_F(VpnHostNetns, ACoreSlowToAddressItsDeviceStillConnects) {
  const std::vector<std::pair<std::string, std::string>> slowCore = {
      {"XRAY_STANDIN_ADDRESS_DELAY_MS", "700"}};
  VpnHostHarness h(slowCore);
  const MethodReply started = h.call("startVpn", h.startArguments(standardPlan()));
  ASSERT_TRUE(started.isSuccess()) << started.errorMessage;
  ASSERT_TRUE(h.waitForState("connected")) << testing::PrintToString(h.states())
                                           << testing::PrintToString(h.logLines());
  EXPECT_EQ(h.states(), (std::vector<std::string>{"connecting", "connected"}));
  EXPECT_TRUE(anyLineContains(h.logLines(), "xray alive; tunnel device korvanta up"));
  EXPECT_EQ(h.call("stopVpn").value, EncodableValue(std::string("ok")));
  EXPECT_FALSE(deviceExists(h));
}

TEST_F(VpnHostNetns, KilledCoreIsReportedAsDisconnectedWithItsExitCode) {
  VpnHostHarness h;
  ASSERT_TRUE(h.call("startVpn", h.startArguments(standardPlan())).isSuccess());
  ASSERT_TRUE(h.waitForState("connected"));

  const std::string configPath = (h.privateFolder() / "xray_config.json").string();
  // "[r]" keeps the pattern from matching the shell that runs pkill.
  ASSERT_EQ(NetworkNamespace::runShell("pkill -KILL -f '[r]un -c " + configPath + "'").exitCode, 0);
  ASSERT_TRUE(h.waitForState("disconnected: xray exited unexpectedly (code 137)"))
      << testing::PrintToString(h.states());

  EXPECT_EQ(h.call("stopVpn").value, EncodableValue(std::string("ok")));
  EXPECT_FALSE(deviceExists(h));
  EXPECT_EQ(readFile(h.resolvConf()), VpnHostHarness::kOriginalResolvConf);
}

TEST_F(VpnHostNetns, ConfigurationTheCoreRefusesFailsTheStartWithItsLogPath) {
  VpnHostHarness h;
  auto plan = standardPlan();
  // "quic" is a removed transport: the core exits at once.
  auto config = app::Json::parse(plan.config);
  for (auto& outbound : config["outbounds"])
    if (outbound.contains("streamSettings")) outbound["streamSettings"]["network"] = "quic";
  plan.config = config.dump(2);

  const MethodReply reply = h.call("startVpn", h.startArguments(plan));
  ASSERT_TRUE(reply.isError());
  EXPECT_EQ(reply.errorCode, "START");
  EXPECT_EQ(reply.errorMessage.rfind("xray exited immediately (code ", 0), 0u) << reply.errorMessage;
  EXPECT_NE(reply.errorMessage.find(" (log: " + (h.privateFolder() / "xray.log").string() + ")"),
            std::string::npos)
      << reply.errorMessage;
  EXPECT_FALSE(deviceExists(h));
  EXPECT_EQ(readFile(h.resolvConf()), VpnHostHarness::kOriginalResolvConf);
}

}  // namespace
}  // namespace korvanta::test
