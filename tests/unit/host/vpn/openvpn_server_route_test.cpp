// The host route that keeps OpenVPN's own packets out of the tunnel.

#include "runner/vpn/openvpn_server_route.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/platform/fake/fake_network_config.h"

namespace korvanta {
namespace {

// Creates a link that is already up and has a single address, and returns its index. The fake
// numbers links from 1 in order of creation, which the "dev 1" and "dev 2" in the expected texts
// rely on.
std::uint32_t addLink(FakeNetworkConfig& net, const std::string& name, bool hasDevice,
                      IpAddress address, int prefix) {
  NetLink link;
  link.name = name;
  link.up = true;
  // The one property that separates the physical links from the virtual ones in these scenes.
  link.hasDevice = hasDevice;
  link.addresses = {{address, prefix}};
  return net.createLink(link);
}

// The scene fills an empty network, and expected is absent when no route may be chosen.
struct GatewayCase {
  const char* name;
  std::function<void(FakeNetworkConfig&)> scene;
  std::optional<std::string> expected;  // FakeNetworkConfig::describe of the chosen route
};

TEST(OpenVpnPhysicalDefaultRoute, PrefersTheOutboundInterfaceAndNeverTheTunnel) {
  const std::vector<GatewayCase> cases = {
      {"LowestMetricAmongPhysical",
       [](FakeNetworkConfig& net) {
         const auto eth = addLink(net, "eth0", true, IpAddress::v4(192, 168, 1, 20), 24);
         const auto wlan = addLink(net, "wlan0", true, IpAddress::v4(10, 0, 0, 5), 24);
         // Both links are physical, so the metric decides: 50 on wlan0 beats 100 on eth0, although
         // eth0 was added first.
         net.insertRoute(
             FakeNetworkConfig::defaultRouteV4(eth, IpAddress::v4(192, 168, 1, 1), 100));
         net.insertRoute(FakeNetworkConfig::defaultRouteV4(wlan, IpAddress::v4(10, 0, 0, 1), 50));
       },
       "0.0.0.0/0 via 10.0.0.1 dev 2 metric 50"},
      {"OutboundWinsOverAVirtualLinkWithALowerMetric",
       [](FakeNetworkConfig& net) {
         const auto eth = addLink(net, "eth0", true, IpAddress::v4(192, 168, 1, 20), 24);
         const auto docker = addLink(net, "docker0", false, IpAddress::v4(172, 17, 0, 1), 16);
         net.insertRoute(
             FakeNetworkConfig::defaultRouteV4(eth, IpAddress::v4(192, 168, 1, 1), 100));
         // Metric 10 would win on numbers alone, but docker0 has no device behind it, so eth0 with
         // metric 100 is expected.
         net.insertRoute(
             FakeNetworkConfig::defaultRouteV4(docker, IpAddress::v4(172, 17, 0, 2), 10));
       },
       "0.0.0.0/0 via 192.168.1.1 dev 1 metric 100"},
      {"WithoutPhysicalLinkAnyRouteOutsideTheTunnel",
       [](FakeNetworkConfig& net) {
         const auto veth = addLink(net, "uplink0", false, IpAddress::v4(10, 200, 0, 2), 24);
         const auto tun = addLink(net, "Korvanta", false, IpAddress::v4(10, 8, 0, 2), 24);
         // The tunnel's route has metric 0, the lowest in the scene, and must still be skipped
         // because of its interface name. The uplink is virtual too, which is accepted once no
         // physical link offers a default route.
         net.insertRoute(FakeNetworkConfig::defaultRouteV4(tun, std::nullopt, 0));
         net.insertRoute(
             FakeNetworkConfig::defaultRouteV4(veth, IpAddress::v4(10, 200, 0, 1), 100));
       },
       "0.0.0.0/0 via 10.200.0.1 dev 1 metric 100"},
      {"OnlyTheTunnel",
       [](FakeNetworkConfig& net) {
         const auto tun = addLink(net, "Korvanta", false, IpAddress::v4(10, 8, 0, 2), 24);
         net.insertRoute(FakeNetworkConfig::defaultRouteV4(tun, std::nullopt, 0));
       },
       std::nullopt},
  };
  for (const GatewayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new network for each case keeps link indices starting at 1 and routes from leaking between
    // scenes.
    FakeNetworkConfig net;
    c.scene(net);
    const std::optional<Route> route = PhysicalDefaultRoute(net, "Korvanta");
    // Both arms are optionals of text, so "no route" is compared as a value of its own and *route
    // is not read when there is none.
    EXPECT_EQ(route ? std::optional(FakeNetworkConfig::describe(*route)) : std::nullopt,
              c.expected);
  }
}

class OpenVpnServerRouteTest : public ::testing::Test {
 protected:
  OpenVpnServerRouteTest() {
    eth = addLink(net, "eth0", true, IpAddress::v4(192, 168, 1, 20), 24);
    net.insertRoute(FakeNetworkConfig::defaultRouteV4(eth, IpAddress::v4(192, 168, 1, 1), 100));
    Route onLink;
    onLink.destination = IpAddress::v4(192, 168, 1, 0);
    onLink.prefixLength = 24;
    onLink.interfaceIndex = eth;
    net.insertRoute(onLink);
  }

  // The callback captures the fixture, so it must not be called after the test object is gone.
  OpenVpnServerRoute::LogCallback log() {
    return [this](const std::string& line) { lines.push_back(line); };
  }

  FakeNetworkConfig net;
  std::uint32_t eth = 0;
  std::vector<std::string> lines;
};

TEST_F(OpenVpnServerRouteTest, PinsEachServerToThePhysicalGatewayUntilRemoved) {
  {
    // The inner scope matters: its end runs the destructor, and the checks after it look at what
    // that removed.
    OpenVpnServerRoute route(net);
    // Three servers, three outcomes: the first lies beyond the gateway and gets a /32, the second
    // is already covered by the /24, and the IPv6 one leaves neither a log line nor a route in
    // this IPv4-only network.
    route.Install({IpAddress::v4(203, 0, 113, 5), IpAddress::v4(192, 168, 1, 77),
                   IpAddress::v6({0x20, 0x01, 0x0d, 0xb8})},
                  "Korvanta", log());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "server route 203.0.113.5/32 via 192.168.1.1 dev eth0 added",
                         "server 192.168.1.77 keeps its route 192.168.1.0/24 dev eth0; no host "
                         "route needed"}));
    EXPECT_EQ(route.routes().size(), 1u);
    // Forgets the calls made by Install, so that the list below holds just the deletion.
    net.clearCalls();
  }
  // Going away removes what it added, and only that.
  EXPECT_EQ(net.callTexts(),
            std::vector<std::string>{"deleteRoute 203.0.113.5/32 via 192.168.1.1 dev 1 metric 0"});
  // The two routes left are the ones the fixture put there.
  EXPECT_EQ(net.routes(IpFamily::V4).size(), 2u);
}

TEST_F(OpenVpnServerRouteTest, ARouteAlreadyThereIsLeftToItsOwner) {
  OpenVpnServerRoute route(net);
  // EEXIST from the system means somebody else's identical route is in place. It serves the
  // purpose, but must not be recorded as ours.
  net.failNext(FakeNetworkConfig::Operation::AddRoute, SysStatus::fromErrno(EEXIST));
  route.Install({IpAddress::v4(203, 0, 113, 5)}, "Korvanta", log());
  EXPECT_EQ(lines, std::vector<std::string>{
                       "server route 203.0.113.5/32 via 192.168.1.1 dev eth0 already present"});
  net.clearCalls();
  // Remove works from the recorded routes. Had the existing one been recorded, its owner would
  // lose it here.
  route.Remove();
  EXPECT_TRUE(net.callTexts().empty());
}

TEST_F(OpenVpnServerRouteTest, FailuresAreOnlyLogged) {
  OpenVpnServerRoute route(net);
  // Unlike EEXIST, this error leaves the server without a route. Install logs it with the errno
  // text and records nothing, so a later removal has nothing to undo.
  net.failNext(FakeNetworkConfig::Operation::AddRoute, SysStatus::fromErrno(EPERM));
  route.Install({IpAddress::v4(203, 0, 113, 5)}, "Korvanta", log());
  EXPECT_EQ(lines, std::vector<std::string>{
                       "adding server route 203.0.113.5/32 via 192.168.1.1 dev eth0 failed "
                       "(errno 1: Operation not permitted)"});
  EXPECT_TRUE(route.routes().empty());

  lines.clear();
  // A network without links or routes, hence without a gateway to pin to. The log line names the
  // server that was left out.
  FakeNetworkConfig bare;
  OpenVpnServerRoute nowhere(bare);
  nowhere.Install({IpAddress::v4(203, 0, 113, 5)}, "Korvanta", log());
  EXPECT_EQ(lines, std::vector<std::string>{
                       "no default route outside the tunnel; cannot pin the route to server "
                       "203.0.113.5"});
}

}  // namespace
}  // namespace korvanta
