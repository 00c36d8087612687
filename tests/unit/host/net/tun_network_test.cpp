/*
 * Checks how TunNetwork turns an opened tunnel device into the machine's route to the internet and
 * how it takes that back. Install finds the device by name, then sets metric, addresses, default
 * routes and DNS; failed steps add up in lastError() and lead to a rollback once the steps have
 * run. Uninstall, destruction, a new Install and move assignment undo what an object holds. The
 * fake network records calls in order and can fail the next call of a chosen operation, so the
 * tests compare both the requests and the state that remains.
 */
#include "runner/net/tun_network.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "runner/platform/core_texts.h"
#include "runner/platform/device_name.h"
#include "runner/platform/fake/fake_network_config.h"

namespace korvanta {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Op = FakeNetworkConfig::Operation;

// `step`'s failure as the fake layer reports a gateway that is not on the link, with the C
// library's own text for the code.
std::string unreachable(const std::string& step) {
  // The text comes from the same formatter as the real message, so the expectation holds whatever
  // wording the C library has for ENETUNREACH.
  return FormatSysError(step, SysStatus::fromErrno(ENETUNREACH));
}

// A machine with a physical uplink and the tunnel device a core has opened.
class TunNetworkTest : public ::testing::Test {
 protected:
  // The order matters: the tunnel device is created second and gets index 2, the number the
  // expected call texts and log lines spell out.
  void SetUp() override {
    eth_ = net_.createLink("eth0", "Intel Ethernet", /*hasDevice=*/true);
    net_.findLink(eth_)->addresses.push_back({IpAddress::v4(192, 168, 1, 20), 24});
    // Kept as a member so that tests can check that the uplink's own route is still there after a
    // rollback.
    uplinkRoute_ = FakeNetworkConfig::defaultRouteV4(eth_, IpAddress::v4(192, 168, 1, 1), 100);
    net_.insertRoute(uplinkRoute_);
    tun_ = net_.createLink("korvanta", "tun");
  }

  // The callback holds a plain pointer, so a vector passed in must outlive the returned object,
  // whose destructor may still log.
  TunNetwork makeTun(std::vector<std::string>* log = nullptr) {
    TunNetwork tun(net_);
    // A default argument cannot name a non-static member, so null stands for log_.
    if (log == nullptr) log = &log_;
    tun.logCallback = [log](const std::string& line) { log->push_back(line); };
    return tun;
  }

  bool installDefault(TunNetwork& tun, std::vector<std::string> dns = {"1.1.1.1", "8.8.8.8"}) {
    return tun.Install("korvanta", "172.19.0.1", 30, "fdfe:dcba:9876::1", 126, dns);
  }

  // An unreachable route has interface index 0, so it does not show up among the routes of the
  // tunnel device; tests on it have to look at the whole IPv6 table.
  std::vector<Route> routesOn(std::uint32_t index) const {
    std::vector<Route> found;
    for (IpFamily family : {IpFamily::V4, IpFamily::V6})
      for (const Route& route : net_.routes(family))
        if (route.interfaceIndex == index) found.push_back(route);
    return found;
  }

  // The device carries nothing from the tunnel configuration any more.
  void expectTunnelClean(std::uint32_t index) const {
    EXPECT_THAT(routesOn(index), IsEmpty());
    EXPECT_THAT(net_.findLink(index)->addresses, IsEmpty());
    // nullopt means that the link has no DNS setting of its own, which is not the same as an empty
    // list.
    EXPECT_EQ(net_.linkDns(index), std::nullopt);
    EXPECT_EQ(net_.configuredMetric(index), std::nullopt);
  }

  FakeNetworkConfig net_;
  std::uint32_t eth_ = 0;
  std::uint32_t tun_ = 0;
  Route uplinkRoute_;
  std::vector<std::string> log_;
};

TEST_F(TunNetworkTest, InstallConfiguresTheDeviceStepByStep) {
  TunNetwork tun = makeTun();
  ASSERT_TRUE(installDefault(tun)) << tun.lastError();
  EXPECT_TRUE(tun.ok());
  EXPECT_EQ(tun.lastError(), "");
  EXPECT_TRUE(tun.installed());
  EXPECT_EQ(tun.interfaceIndex(), tun_);

  EXPECT_THAT(net_.callTexts(),
              ElementsAre("listLinks", "setInterfaceMetric 2 0", "addAddress 2 172.19.0.1/30",
                          "addAddress 2 fdfe:dcba:9876::1/126",
                          "addRoute 0.0.0.0/0 via 172.19.0.2 dev 2 metric 0",
                          "addRoute ::/0 dev 2 metric 1", "setLinkDns 2 1.1.1.1,8.8.8.8"));
  EXPECT_EQ(net_.linkDns(tun_), (std::vector<std::string>{"1.1.1.1", "8.8.8.8"}));
  // Zero is a metric that was really set; an untouched or reset link reports nullopt instead.
  EXPECT_EQ(net_.configuredMetric(tun_), 0u);

  // An ASSERT, because the slices below take begin() + 8 and would run past the end of a shorter
  // log.
  ASSERT_EQ(log_.size(), 15u);
  EXPECT_THAT(std::vector<std::string>(log_.begin(), log_.begin() + 8),
              ElementsAre("TUN: resolving adapter 'korvanta'", "TUN: adapter resolved (ifIndex=2)",
                          "TUN: setting interface metric to 0 (best-effort)",
                          "TUN: interface metric=0 ok", "TUN: adding IPv4 address 172.19.0.1/30",
                          "TUN: IPv4 address ok", "TUN: adding IPv6 address fdfe:dcba:9876::1/126",
                          "TUN: IPv6 address ok"));
  EXPECT_THAT(std::vector<std::string>(log_.begin() + 8, log_.end()),
              ElementsAre("TUN: adding IPv4 default route 0.0.0.0/0 via on-link gateway",
                          "TUN: default routes ok", "TUN: IPv6 goes into the tunnel: adding ::/0 onto the device",
                          "TUN: IPv6 default route ok", "TUN: setting DNS servers (2 entries)",
                          "TUN: DNS ok", "TUN: install complete"));
}

TEST_F(TunNetworkTest, DefaultRouteGoesThroughTheDerivedGatewayOrStraightOntoTheLink) {
  struct Case {
    const char* address;
    int prefix;
    std::optional<IpAddress> gateway;  // absent: the route goes straight onto the link
  };
  const Case cases[] = {
      {"172.19.0.1", 30, IpAddress::v4(172, 19, 0, 2)},
      {"10.8.0.77", 24, IpAddress::v4(10, 8, 0, 2)},
      {"10.8.0.2", 24, std::nullopt},  // the gateway would be the device's own address
      {"10.0.0.5", 31, std::nullopt},
      {"010.8.0.2", 24, std::nullopt},  // three digits read as 10.8.0.2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + "/" + std::to_string(c.prefix));
    TunNetwork tun = makeTun();
    // With no IPv6 address the IPv6 route is an unreachable one on index 0, so the IPv4 route
    // alone is left on the device.
    ASSERT_TRUE(tun.Install("korvanta", c.address, c.prefix, "", 0, {})) << tun.lastError();
    Route expected = FakeNetworkConfig::defaultRouteV4(tun_, c.gateway, 0);
    EXPECT_THAT(routesOn(tun_), ElementsAre(expected));
    // The rows share one device, so each has to leave it empty for the next.
    tun.Uninstall();
    expectTunnelClean(tun_);
  }
}

// Device names compare as the system compares them: exactly on Linux, where OpenVPN's
// persistent "Korvanta" is not Xray's "korvanta"; ignoring case on Windows.
TEST_F(TunNetworkTest, AdapterNameIsMatchedAsTheSystemComparesNames) {
  // Leaves a single tunnel device whose name differs from the requested one just in case.
  net_.removeLink(tun_);
  const std::uint32_t openVpnDevice = net_.createLink("Korvanta", "tun");
  TunNetwork tun = makeTun();
  const bool installed = tun.Install("korvanta", "172.19.0.1", 30, "", 0, {});
  // The same comparison the platform uses decides which outcome is right, so the test holds on
  // both kinds of system.
  if (SameDeviceName("korvanta", "Korvanta")) {
    ASSERT_TRUE(installed) << tun.lastError();
    EXPECT_EQ(tun.interfaceIndex(), openVpnDevice);
    EXPECT_THAT(net_.findLink(openVpnDevice)->addresses, Not(IsEmpty()));
    tun.Uninstall();
    expectTunnelClean(openVpnDevice);
  } else {
    EXPECT_FALSE(installed);
    EXPECT_THAT(net_.findLink(openVpnDevice)->addresses, IsEmpty());
  }
}

// Both devices exist here. Settings put on the wrong one would send traffic into another program's
// device.
TEST_F(TunNetworkTest, OfTwoDevicesNamedAlikeButForCaseTheExactOneIsConfigured) {
  if (SameDeviceName("korvanta", "Korvanta"))
    GTEST_SKIP() << "adapter names here ignore case, so no two adapters differ only in case";
  const std::uint32_t openVpnDevice = net_.createLink("Korvanta", "tun");
  TunNetwork tun = makeTun();
  EXPECT_TRUE(tun.Install("korvanta", "172.19.0.1", 30, "", 0, {}));
  EXPECT_EQ(tun.interfaceIndex(), tun_);
  EXPECT_THAT(net_.findLink(openVpnDevice)->addresses, IsEmpty());
  tun.Uninstall();
}

TEST_F(TunNetworkTest, MissingAdapterFailsAtOnceNamingTheAdaptersSeen) {
  net_.removeLink(tun_);
  // A link without a name is left out of the list in the error, which therefore reads "eth0, lo"
  // without an empty entry.
  NetLink unnamed;
  net_.createLink(unnamed);
  net_.createLink("lo", "loopback");
  TunNetwork tun = makeTun();
  EXPECT_FALSE(installDefault(tun));
  EXPECT_FALSE(tun.ok());
  EXPECT_FALSE(tun.installed());
  const std::string expected =
      "adapter 'korvanta' not found " + core_text::AdapterNotFoundHint() + ". Adapters seen: eth0, lo";
  EXPECT_EQ(tun.lastError(), expected);
  // A single listing and nothing after it: there is no waiting for the device to appear, and no
  // rollback as nothing was changed.
  EXPECT_THAT(net_.operations(), ElementsAre(Op::ListLinks));
  EXPECT_THAT(log_, ElementsAre("TUN: resolving adapter 'korvanta'",
                                "TUN: resolve adapter FAILED (" + expected + ")"));
}

TEST_F(TunNetworkTest, ResolveFailuresNameTheCause) {
  {
    SCOPED_TRACE("no named link at all");
    FakeNetworkConfig empty;
    // No log callback is set here, so this also shows that Install works without one.
    TunNetwork tun(empty);
    EXPECT_FALSE(tun.Install("korvanta", "172.19.0.1", 30, "", 0, {}));
    EXPECT_THAT(tun.lastError(), ::testing::EndsWith("Adapters seen: <none>"));
  }
  {
    SCOPED_TRACE("link list unreadable");
    // The error of the listing is passed on as it is, instead of claiming that the adapter was not
    // found.
    net_.failNext(Op::ListLinks, SysStatus::fromErrno(EPERM));
    TunNetwork tun = makeTun();
    EXPECT_FALSE(installDefault(tun));
    EXPECT_EQ(tun.lastError(), "listLinks failed (errno 1: Operation not permitted)");
    EXPECT_THAT(net_.operations(), ElementsAre(Op::ListLinks));
  }
}

// The metric is the one step that may fail without failing the install, since the IPv4 route
// itself is added with metric 0. The failure reaches the log but not lastError().
TEST_F(TunNetworkTest, MetricFailureIsLoggedAndForgotten) {
  net_.failNext(Op::SetInterfaceMetric, SysStatus::fromErrno(EPERM));
  TunNetwork tun = makeTun();
  ASSERT_TRUE(installDefault(tun));
  EXPECT_TRUE(tun.ok());
  EXPECT_EQ(tun.lastError(), "");
  EXPECT_THAT(log_, Contains("TUN: SetInterfaceMetric best-effort failed: setInterfaceMetric "
                             "failed (errno 1: Operation not permitted) (will rely on per-route "
                             "metric=0 instead)"));
  EXPECT_THAT(log_, Not(Contains("TUN: interface metric=0 ok")));

  net_.clearCalls();
  tun.Uninstall();
  EXPECT_THAT(net_.operations(), Not(Contains(Op::ResetInterfaceMetric)))
      << "a metric that was never set is not reset";
}

TEST_F(TunNetworkTest, FailedStepsAccumulateAndRollBackEveryDefaultRouteOfTheDevice) {
  // Default routes others put on the device go as well; the uplink's route stays.
  net_.insertRoute(FakeNetworkConfig::defaultRouteV4(tun_, std::nullopt, 50));
  // Metric 50 sets these two routes apart from the ones Install adds, with metrics 0 and 1.
  net_.insertRoute(FakeNetworkConfig::defaultRouteV6(tun_, std::nullopt, 50));
  // Hits the first address step, the IPv4 one; the IPv6 address that follows is added normally.
  net_.failNext(Op::AddAddress, SysStatus::fromErrno(EPERM));
  TunNetwork tun = makeTun();

  EXPECT_FALSE(installDefault(tun));
  EXPECT_FALSE(tun.ok());
  EXPECT_FALSE(tun.installed());
  // After the rollback the object no longer refers to the device, so a later Uninstall has nothing
  // to act on.
  EXPECT_EQ(tun.interfaceIndex(), 0u);
  // Without its address the gateway is not on the link, so the route is refused too.
  EXPECT_EQ(tun.lastError(),
            "add address failed for 172.19.0.1 (errno 1: Operation not permitted); " +
                unreachable("add route (0.0.0.0/0 via 172.19.0.2) failed"));
  EXPECT_THAT(log_, Contains("TUN: IPv4 address FAILED: add address failed for 172.19.0.1 (errno "
                             "1: Operation not permitted)"));
  EXPECT_THAT(log_, Contains("TUN: IPv6 address ok"));  // later steps still ran
  EXPECT_THAT(log_, Contains("TUN: DNS ok"));
  EXPECT_EQ(log_.back(), "TUN: rolling back due to partial install");

  expectTunnelClean(tun_);
  // The rollback goes by interface index, so default routes of other links stay untouched.
  EXPECT_THAT(net_.routes(IpFamily::V4), ElementsAre(uplinkRoute_));
  EXPECT_THAT(net_.callTexts(), Contains("revertLinkDns 2"));
}

TEST_F(TunNetworkTest, UnusableTunnelAddressesAreReportedAndRolledBack) {
  struct Case {
    const char* ipv4;
    int prefix;
    const char* ipv6;
    std::string error;
  };
  const Case cases[] = {
      {"10.0.0.1", 32, "", "cannot derive on-link gateway from tunnel address 10.0.0.1/32"},
      {"10.0.0.1", -3, "", "cannot derive on-link gateway from tunnel address 10.0.0.1/-3"},
      {"10.8.0.2 ", 24, "",
       "cannot parse tunnel address '10.8.0.2 '; "
       "cannot derive on-link gateway from tunnel address 10.8.0.2 /24"},
      // The gateway derivation reads four digits, the address step does not.
      {"0010.8.0.2", 24, "",
       "cannot parse tunnel address '0010.8.0.2'; " +
           unreachable("add route (0.0.0.0/0 via 10.8.0.2) failed")},
      {"172.19.0.1", 30, "fd00::1::2", "cannot parse tunnel address 'fd00::1::2'"},
      {"172.19.0.1", 30, "fe80::1%3", "cannot parse tunnel address 'fe80::1%3'"},
      {"172.19.0.1", 30, "::ffff:1.2.3.4", "cannot parse tunnel address '::ffff:1.2.3.4'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ipv4) + "/" + std::to_string(c.prefix) + " " + c.ipv6);
    TunNetwork tun = makeTun();
    // DNS is supplied so that the rollback also has a resolver setting to take back.
    EXPECT_FALSE(tun.Install("korvanta", c.ipv4, c.prefix, c.ipv6, 64, {"1.1.1.1"}));
    EXPECT_EQ(tun.lastError(), c.error);
    EXPECT_FALSE(tun.installed());
    expectTunnelClean(tun_);
  }
}

// IPv6 never goes around the tunnel: onto the device when the tunnel carries it, else
// refused at once by an unreachable default route; either is gone after Uninstall.
TEST_F(TunNetworkTest, Ipv6GoesIntoTheTunnelOrIsRefused) {
  struct Case {
    const char* name;
    bool carries;
    const char* ipv6Address;
    const char* route;
  };
  const Case cases[] = {
      {"tunnel with IPv6", true, "fdfe:dcba:9876::1", "addRoute ::/0 dev 2 metric 1"},
      {"no IPv6 address on the device", true, "", "addRoute unreachable ::/0 dev 0 metric 1"},
      {"a tunnel that carries no IPv6", false, "fdfe:dcba:9876::1", "addRoute unreachable ::/0 dev 0 metric 1"},
  };
  // Stands for the way around the tunnel: an IPv6 default route of the uplink. Its metric 1024
  // loses to the metric 1 of the route Install adds, because the lower value is preferred.
  const Route uplinkV6 = [&] {
    Route route;
    route.family = IpFamily::V6;
    route.destination = IpAddress::v6({});
    route.interfaceIndex = eth_;
    route.metric = 1024;
    return route;
  }();
  net_.insertRoute(uplinkV6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net_.clearCalls();
    TunNetwork tun = makeTun();
    // Has to be set before Install, which decides by it where the IPv6 route goes. An address
    // alone is not enough: the third row has one and still gets the refusing route.
    tun.carriesIpv6 = c.carries;
    ASSERT_TRUE(tun.Install("korvanta", "172.19.0.1", 30, c.ipv6Address, 126, {})) << tun.lastError();
    EXPECT_THAT(net_.callTexts(), ::testing::Contains(c.route));
    // The uplink's route is left in place and outranked, not deleted, so the table holds it and
    // the new one.
    EXPECT_EQ(net_.routes(IpFamily::V6).size(), 2u);
    tun.Uninstall();
    // The unreachable route belongs to no device, so Uninstall has to remove it separately from
    // the routes found by the tunnel's index.
    EXPECT_THAT(net_.routes(IpFamily::V6), ElementsAre(uplinkV6));
  }
}

// EEXIST from an address or route means the wanted state is already there, for example after a run
// that did not clean up, so the step passes.
TEST_F(TunNetworkTest, ExistingAddressAndRouteCountAsSuccess) {
  // The device still carries the configuration of an earlier install.
  net_.findLink(tun_)->addresses.push_back({IpAddress::v4(172, 19, 0, 1), 30});
  net_.insertRoute(FakeNetworkConfig::defaultRouteV4(tun_, IpAddress::v4(172, 19, 0, 2), 0));
  TunNetwork tun = makeTun();
  ASSERT_TRUE(tun.Install("korvanta", "172.19.0.1", 30, "", 0, {})) << tun.lastError();

  // Collects the raw result codes, since the log and lastError() treat EEXIST like success and
  // would not show that it came up.
  std::vector<int> answers;
  for (const auto& call : net_.calls())
    if (call.operation == Op::AddAddress || call.operation == Op::AddRoute)
      answers.push_back(call.result.code);
  // The address and the IPv4 route were there; the IPv6 refusal is new.
  EXPECT_THAT(answers, ElementsAre(EEXIST, EEXIST, 0));
}

TEST_F(TunNetworkTest, OtherAddressOrRouteErrorsFail) {
  // The IPv4 default route is the first route added, so it is the one that fails.
  net_.failNext(Op::AddRoute, SysStatus::fromErrno(EPERM));
  TunNetwork tun = makeTun();
  EXPECT_FALSE(tun.Install("korvanta", "172.19.0.1", 30, "", 0, {}));
  EXPECT_EQ(tun.lastError(),
            "add route (0.0.0.0/0 via 172.19.0.2) failed (errno 1: Operation not permitted)");
  EXPECT_THAT(log_, Contains("TUN: default route FAILED: " + tun.lastError()));
  expectTunnelClean(tun_);
}

// The IPv6 prefix of 64 has no effect without an address. The IPv6 default route is still handled,
// so the check on the log looks for "IPv6 address" and not for "IPv6" alone.
TEST_F(TunNetworkTest, EmptyDnsListAndEmptyIpv6AreSkipped) {
  TunNetwork tun = makeTun();
  ASSERT_TRUE(tun.Install("korvanta", "172.19.0.1", 30, "", 64, {}));
  EXPECT_THAT(log_, Contains("TUN: skipping DNS (no servers supplied)"));
  EXPECT_EQ(log_.back(), "TUN: install complete");
  for (const std::string& line : log_) EXPECT_THAT(line, Not(HasSubstr("IPv6 address")));
  EXPECT_THAT(net_.operations(), Not(Contains(Op::SetLinkDns)));
  const auto& addresses = net_.findLink(tun_)->addresses;
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_EQ(addresses[0].address, IpAddress::v4(172, 19, 0, 1));
  EXPECT_EQ(addresses[0].prefixLength, 30);
}

// Unlike the metric, DNS is a required step when servers are given: its failure fails the install
// and takes back the addresses and routes that had worked.
TEST_F(TunNetworkTest, DnsFailureRollsBackAndRevertsTheResolver) {
  net_.failNext(Op::SetLinkDns, SysStatus::fromErrno(ENOENT));
  TunNetwork tun = makeTun();
  EXPECT_FALSE(installDefault(tun));
  EXPECT_EQ(tun.lastError(), "set link DNS failed (errno 2: No such file or directory)");
  EXPECT_THAT(log_, Contains("TUN: DNS FAILED: set link DNS failed (errno 2: No such file or "
                             "directory) (DNS will keep using system default, may need to "
                             "configure manually)"));
  // A half-applied resolver switch is undone as well.
  EXPECT_THAT(net_.callTexts(), Contains("revertLinkDns 2"));
  expectTunnelClean(tun_);
}

TEST_F(TunNetworkTest, UninstallUndoesEverythingOnceAndIgnoresErrors) {
  {
    SCOPED_TRACE("fresh object");
    // An object that never installed holds nothing, so its Uninstall must not reach the system,
    // not even to list routes.
    TunNetwork fresh = makeTun();
    fresh.Uninstall();
    fresh.Uninstall();
    EXPECT_THAT(net_.calls(), IsEmpty());
  }

  TunNetwork tun = makeTun();
  ASSERT_TRUE(installDefault(tun));
  // Drops the calls of the install, so the list below starts with the first step of the removal.
  net_.clearCalls();
  net_.failNext(Op::DeleteAddress, SysStatus::fromErrno(EPERM));  // the IPv4 one; the rest goes on
  tun.Uninstall();
  // Routes go before the addresses they depend on. The refused IPv4 delete does not stop the IPv6
  // delete or the DNS revert that follow it.
  EXPECT_THAT(net_.callTexts(),
              ElementsAre("resetInterfaceMetric 2", "listRoutes v4",
                          "deleteRoute 0.0.0.0/0 via 172.19.0.2 dev 2 metric 0", "listRoutes v6",
                          "deleteRoute ::/0 dev 2 metric 1", "deleteAddress 2 172.19.0.1/30",
                          "deleteAddress 2 fdfe:dcba:9876::1/126",
                          "revertLinkDns 2"));
  EXPECT_FALSE(tun.installed());
  EXPECT_EQ(tun.interfaceIndex(), 0u);
  EXPECT_THAT(net_.routes(IpFamily::V4), ElementsAre(uplinkRoute_));

  net_.clearCalls();
  tun.Uninstall();
  EXPECT_THAT(net_.calls(), IsEmpty()) << "a second Uninstall does nothing";
}

// One object looks after one device at a time. Without the implicit removal, the first device
// would keep its default routes with nothing left to take them back.
TEST_F(TunNetworkTest, InstallFirstUndoesWhatTheObjectHeld) {
  const std::uint32_t other = net_.createLink("korvanta2", "tun");
  TunNetwork tun = makeTun();
  ASSERT_TRUE(installDefault(tun));
  ASSERT_TRUE(tun.Install("korvanta2", "10.9.0.1", 30, "", 0, {"9.9.9.9"}));
  expectTunnelClean(tun_);
  EXPECT_EQ(net_.linkDns(other), (std::vector<std::string>{"9.9.9.9"}));
}

TEST_F(TunNetworkTest, MoveAssignmentUninstallsTheTargetAndKeepsItsLogCallback) {
  const std::uint32_t second = net_.createLink("korvanta2", "tun");
  // Declared before target, so it is destroyed after it; the callback writes here for as long as
  // target lives.
  std::vector<std::string> targetLog;
  TunNetwork source = makeTun();
  TunNetwork target = makeTun(&targetLog);
  ASSERT_TRUE(installDefault(source));
  ASSERT_TRUE(target.Install("korvanta2", "10.9.0.1", 30, "", 0, {"9.9.9.9"}));

  // Two things happen in order: target removes its own configuration from the second device, then
  // takes over the first device from source without touching the system there.
  target = std::move(source);
  expectTunnelClean(second);
  EXPECT_TRUE(target.installed());
  EXPECT_EQ(target.interfaceIndex(), tun_);
  EXPECT_FALSE(source.installed());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  EXPECT_EQ(source.interfaceIndex(), 0u);

  net_.clearCalls();
  // If source still held the index, this call or its destructor would tear down the tunnel that
  // target now owns.
  source.Uninstall();
  EXPECT_THAT(net_.calls(), IsEmpty()) << "the moved-from object leaves the system alone";
  EXPECT_EQ(net_.linkDns(tun_), (std::vector<std::string>{"1.1.1.1", "8.8.8.8"}));

  // The target took over the tunnel configuration, not the source's log.
  targetLog.clear();
  // Both logs are emptied, so the lines of the next Install show which callback target uses.
  log_.clear();
  target.Uninstall();
  expectTunnelClean(tun_);
  EXPECT_TRUE(target.Install("korvanta", "172.19.0.1", 30, "", 0, {}));
  EXPECT_THAT(targetLog, Not(IsEmpty()));
  EXPECT_THAT(log_, IsEmpty());
}

// Only one of the two objects may undo the configuration. first is destroyed after second, and had
// it kept its state, a second DNS revert would be counted below.
TEST_F(TunNetworkTest, MoveConstructionAndDestructionUninstallOnce) {
  {
    TunNetwork first = makeTun();
    ASSERT_TRUE(installDefault(first));
    TunNetwork second(std::move(first));
    EXPECT_TRUE(second.installed());
    EXPECT_FALSE(first.installed());  // NOLINT(bugprone-use-after-move)
  }
  expectTunnelClean(tun_);
  // One copy is kept so that begin() and end() below belong to the same container.
  const auto operations = net_.operations();
  EXPECT_EQ(std::count(operations.begin(), operations.end(), Op::RevertLinkDns), 1);
}

}  // namespace
}  // namespace korvanta
