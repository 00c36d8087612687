/*
 * Checks how the physical uplink is chosen from the links and routes of an in-memory network.
 * LooksVirtual sorts out adapters by keywords in their name or description;
 * DetectOutboundInterface then picks among the remaining links with an IPv4 default route the one
 * with the lowest interface metric, and returns its name or empty text. The fixture's add() builds
 * a link with its addresses, route and metric, and detect() runs the choice on whatever has been
 * added so far.
 */
#include "runner/net/outbound_interface.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <optional>
#include <string>

#include "runner/platform/fake/fake_network_config.h"

namespace korvanta {
namespace {

// The two fields are searched as one text joined by a space, so a keyword may sit in either field
// but cannot span both.
TEST(LooksVirtualTest, MatchesKeywordsInNameOrDescriptionIgnoringCase) {
  struct Case {
    const char* name;
    const char* description;
    bool isVirtual;
  };
  const Case cases[] = {
      {"Ethernet", "Hyper-V Virtual Ethernet Adapter", true},
      {"Wi-Fi", "Intel(R) Wi-Fi 6 AX201 160MHz", false},
      {"eth0", "", false},
      {"enp3s0", "Realtek RTL8111", false},
      {"Ethernet 2", "Some Tunnel Adapter", true},
      {"wlan0", "Vendor META device", true},
      {"Local Area Connection", "BLUETOOTH Device (Personal Area Network)", true},
      {"utun3", "", true},
      {"tap0", "", true},
      {"Clash", "", true},
      // The space between name and description keeps "ta" + "p-link" from reading "tap".
      {"ta", "p-link", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.description);
    EXPECT_EQ(LooksVirtual(c.name, c.description), c.isVirtual);
  }
}

// Matching is by substring without word boundaries, which the "x" on both sides shows. Some
// keywords contain others, such as "openvpn" and "vpn", so the longer one also matches through the
// shorter.
TEST(LooksVirtualTest, EveryKeywordCountsInEitherField) {
  const char* keywords[] = {"tunnel",  "tap",      "tun",        "wintun",   "wireguard",
                            "openvpn", "vpn",      "virtual",    "hyper-v",  "vmware",
                            "virtualbox", "loopback", "pseudo",  "bluetooth", "meta",
                            "flclash", "clash",    "xray",       "sing-box", "singbox"};
  for (const char* keyword : keywords) {
    SCOPED_TRACE(keyword);
    std::string upper = keyword;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(LooksVirtual("Adapter 7", "Generic " + upper + " device"));
    EXPECT_TRUE(LooksVirtual("x" + upper + "x", ""));
  }
}

// Links carrying a default route, as the system lists them.
class DetectOutboundInterfaceTest : public ::testing::Test {
 protected:
  // Tests name just the fields that differ from a usable uplink. Designated initializers must
  // follow the declaration order, so moving a field here breaks the calls to add().
  struct Uplink {
    std::string name;
    std::string description = "Ethernet controller";
    std::optional<IpAddress> ipv4 = IpAddress::v4(192, 168, 1, 20);
    std::optional<std::uint32_t> metric = 100;  // absent: unreadable
    bool defaultRoute = true;
    bool up = true;
    bool hasDevice = true;
  };

  // Returns the index the fake network gave the link, which ties routes and the metric to it.
  std::uint32_t add(const Uplink& uplink) {
    NetLink link;
    link.name = uplink.name;
    link.description = uplink.description;
    link.up = uplink.up;
    link.hasDevice = uplink.hasDevice;
    // An IPv6 link-local address comes first on each link, so detection has to look past it to
    // find the IPv4 one, and a link without IPv4 still has an address.
    link.addresses.push_back({IpAddress::v6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 64});
    if (uplink.ipv4) link.addresses.push_back({*uplink.ipv4, 24});
    const std::uint32_t index = net_.createLink(link);
    // The route metric is 100 for each link, so the ranking in these tests comes from the
    // interface metric set below.
    if (uplink.defaultRoute)
      net_.insertRoute(FakeNetworkConfig::defaultRouteV4(index, IpAddress::v4(192, 168, 1, 1), 100));
    if (uplink.metric)
      net_.setMetric(index, *uplink.metric);
    else
      net_.setMetricUnreadable(index);
    return index;
  }

  std::string detect() { return DetectOutboundInterface(net_); }

  FakeNetworkConfig net_;
};

// The metric 5 link is out because its description names it virtual. Of 300, 40 and 200 the lowest
// wins, although it was neither the first nor the last to be added.
TEST_F(DetectOutboundInterfaceTest, LowestMetricAmongPhysicalDefaultRouteLinksWins) {
  add({.name = "Ethernet", .description = "Hyper-V Virtual Ethernet Adapter", .metric = 5});
  add({.name = "eth1", .metric = 300});
  add({.name = "Wi-Fi", .description = "Intel(R) Wi-Fi 6 AX201", .metric = 40});
  add({.name = "eth2", .metric = 200});
  EXPECT_EQ(detect(), "Wi-Fi");
}

TEST_F(DetectOutboundInterfaceTest, LinksThatCannotCarryTheCoreAreSkipped) {
  struct Case {
    const char* what;
    // Each candidate has metric 1 against 600 for wlan0, so wlan0 can win only if the candidate
    // was rejected.
    Uplink candidate;  // would win on metric if it qualified
  };
  const Case cases[] = {
      {"only a link-local IPv4 address",
       {.name = "eth0", .ipv4 = IpAddress::v4(169, 254, 3, 4), .metric = 1}},
      {"no IPv4 address", {.name = "eth0", .ipv4 = std::nullopt, .metric = 1}},
      {"keyword in the description only", {.name = "eth0", .description = "Tunnel", .metric = 1}},
      {"no default route", {.name = "eth0", .metric = 1, .defaultRoute = false}},
      {"down", {.name = "eth0", .metric = 1, .up = false}},
      {"no hardware device (veth, bridge)", {.name = "uplink0", .metric = 1, .hasDevice = false}},
      {"no name", {.name = "", .metric = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh network for each row, otherwise the wlan0 of the previous row would still be there.
    net_ = FakeNetworkConfig();
    add(c.candidate);
    add({.name = "wlan0", .metric = 600});
    EXPECT_EQ(detect(), "wlan0");
  }
}

// A later link must have a strictly lower metric to replace the current choice.
TEST_F(DetectOutboundInterfaceTest, EqualMetricsKeepTheEarlierLink) {
  add({.name = "eth0", .metric = 100});
  add({.name = "eth1", .metric = 100});
  EXPECT_EQ(detect(), "eth0");
}

TEST_F(DetectOutboundInterfaceTest, UnreadableMetricRanksLastButStillQualifies) {
  add({.name = "eth0", .metric = std::nullopt});
  EXPECT_EQ(detect(), "eth0");
  // 4294967294 is one below the 32-bit maximum and still beats the unreadable metric, although
  // eth0 was added first and would have kept a tie.
  add({.name = "wlan0", .metric = 0xFFFFFFFEu});
  EXPECT_EQ(detect(), "wlan0");
}

TEST_F(DetectOutboundInterfaceTest, NothingQualifiesOrTheSystemCannotBeRead) {
  EXPECT_EQ(detect(), "") << "no links";
  add({.name = "eth0"});
  // The failure hits just the next call of that operation, so each one is armed right before the
  // detection it should break.
  net_.failNext(FakeNetworkConfig::Operation::ListLinks, SysStatus::fromErrno(EPERM));
  EXPECT_EQ(detect(), "");
  net_.failNext(FakeNetworkConfig::Operation::ListRoutes, SysStatus::fromErrno(EPERM));
  EXPECT_EQ(detect(), "");
  EXPECT_EQ(detect(), "eth0");  // both readable again
}

TEST_F(DetectOutboundInterfaceTest, OnlyIpv4DefaultRoutesCount) {
  const std::uint32_t index = add({.name = "eth0", .defaultRoute = false});
  net_.insertRoute(FakeNetworkConfig::defaultRouteV6(index, std::nullopt, 100));
  // Starts from a default route and narrows it to a /24, so the destination and prefix are what
  // disqualify it.
  Route subnet = FakeNetworkConfig::defaultRouteV4(index, std::nullopt, 100);
  subnet.destination = IpAddress::v4(192, 168, 1, 0);
  subnet.prefixLength = 24;
  net_.insertRoute(subnet);
  EXPECT_EQ(detect(), "");
}

}  // namespace
}  // namespace korvanta
