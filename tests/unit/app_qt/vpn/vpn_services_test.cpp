// The system proxy switch and the outbound interface detection against the real host.
#include "tests/unit/app_qt/vpn/vpn_peer.h"

#include "app/vpn/interface_probe.h"
#include "app/vpn/proxy_switch.h"

#include <gtest/gtest.h>

#include "tests/unit/app_qt/api/await_task.h"

namespace korvanta::app {
namespace {

using test_support::await;

// The host is served in the constructor, so a test body can call it at once. The channel is
// declared after the peer because it is built on the peer's app end; it is therefore also
// destroyed first, while that end still exists.
class VpnServicesTest : public ::testing::Test {
 protected:
  VpnServicesTest() { peer.start(); }
  test_support::VpnPeer peer;
  korvanta::MethodChannel channel{*peer.ends.app, korvanta::VpnHost::kMethodChannel};
};

TEST_F(VpnServicesTest, SystemProxyPointsAtTheLocalInboundsAndPutsTheUsersOneBack) {
  const DesktopProxy own{DesktopProxy::Mode::Manual, "", 0, "10.0.0.1", 3128, "localhost", ""};
  peer.os.proxySettings.current = own;
  ProxySwitcher proxy(channel);
  EXPECT_EQ(await(proxy.enable()), ProxySwitch::switched);
  EXPECT_EQ(peer.os.proxySettings.current,
            (DesktopProxy{DesktopProxy::Mode::Manual, "127.0.0.1", 10808, "127.0.0.1", 10809,
                          "localhost", ""}));
  EXPECT_TRUE(await(proxy.disable()));
  EXPECT_EQ(peer.os.proxySettings.current, own);
}

TEST_F(VpnServicesTest, AHostWithoutTheMethodCountsAsNotSwitched) {
  peer.host.reset();  // nobody answers the channel any more
  ProxySwitcher proxy(channel);
  // With no handler left to answer, both calls still finish: enabling reports failed and disabling
  // reports false.
  EXPECT_EQ(await(proxy.enable()), ProxySwitch::failed);
  EXPECT_FALSE(await(proxy.disable()));
}

// A desktop whose proxy settings cannot be changed is said as such, and nothing changes.
TEST_F(VpnServicesTest, AnUnsupportedDesktopIsReportedAsSuch) {
  peer.os.proxySettings.isAvailable = false;
  const DesktopProxy own = peer.os.proxySettings.current;
  ProxySwitcher proxy(channel);
  EXPECT_EQ(await(proxy.enable()), ProxySwitch::unsupportedDesktop);
  EXPECT_EQ(peer.os.proxySettings.current, own);
}

// Detecting twice on one probe must cost a single host call, whether the first answer was an
// interface name or nothing, so an empty result is remembered too.
TEST_F(VpnServicesTest, OutboundInterfaceAsksTheHostOnce) {
  struct Case {
    const char* name;
    bool physicalLink;
    std::optional<std::string> expected;
  };
  const Case cases[] = {{"physical adapter", true, "enp3s0"}, {"nothing found", false, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A peer per case, since the recorder keeps adding to its list and the other case's call would
    // break the exact match below.
    test_support::VpnPeer local;
    if (c.physicalLink) {
      const std::uint32_t eth = local.os.netConfig.createLink("enp3s0", "Intel Ethernet", true);
      local.os.netConfig.findLink(eth)->addresses.push_back({IpAddress::v4(192, 168, 1, 20), 24});
      local.os.netConfig.insertRoute(
          FakeNetworkConfig::defaultRouteV4(eth, IpAddress::v4(192, 168, 1, 1), 100));
    }
    local.start();
    korvanta::MethodChannel vpn{*local.ends.app, korvanta::VpnHost::kMethodChannel};
    InterfaceProbe outbound(vpn);
    EXPECT_EQ(await(outbound.detect()), c.expected);
    EXPECT_EQ(await(outbound.detect()), c.expected);
    EXPECT_EQ(local.recorder.methods(), std::vector<std::string>{"detectOutboundInterface"});
  }
}

}  // namespace
}  // namespace korvanta::app
