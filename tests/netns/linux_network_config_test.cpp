// The real netlink layer in a network namespace of the test's own: links, addresses,
// routes and metrics as the kernel sees them, and errors with their errno.
#include "runner/platform/linux/linux_network_config.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/net/tun_network.h"
#include "tests/netns/support/network_namespace.h"
#include "tests/support/temp_dir.h"

namespace korvanta {
namespace {

using test::NetworkNamespace;
using test::ScopedNamespaceEntry;
using ::testing::HasSubstr;
using ::testing::Not;

const NetLink* findLink(const LinkList& list, const std::string& name) {
  const auto found = std::find_if(list.links.begin(), list.links.end(),
                                  [&](const NetLink& link) { return link.name == name; });
  return found == list.links.end() ? nullptr : &*found;
}

bool hasAddress(const NetLink& link, const IpAddress& address, int prefix) {
  return std::any_of(link.addresses.begin(), link.addresses.end(), [&](const LinkAddress& a) {
    return a.address == address && a.prefixLength == prefix;
  });
}

bool listsRoute(NetworkConfig& network, const Route& route) {
  const RouteList list = network.listRoutes(route.family);
  EXPECT_TRUE(list.status.ok()) << list.status.message;
  return std::find(list.routes.begin(), list.routes.end(), route) != list.routes.end();
}

IpAddress v6(std::initializer_list<std::uint8_t> head, std::initializer_list<std::uint8_t> tail) {
  std::array<std::uint8_t, 16> bytes{};
  std::copy(head.begin(), head.end(), bytes.begin());
  std::copy(tail.begin(), tail.end(), bytes.end() - tail.size());
  return IpAddress::v6(bytes);
}

// Waits (up to ten seconds) for a state the kernel reaches on its own schedule.
bool eventually(const std::function<bool()>& reached) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (reached()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return reached();
}

// Holds a tun device open the way a core process does, which gives it a carrier.
class TunReader {
 public:
  explicit TunReader(const std::string& name) {
    fd_ = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return;
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (::ioctl(fd_, TUNSETIFF, &request) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~TunReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool attached() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

class LinuxNetworkConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root, iproute2 and network namespaces";
    namespace_.emplace();
    entry_.emplace(*namespace_);
    network_ = createLinuxNetworkConfig({state_.path(), state_ / "resolv.conf"}, [] { return false; });
  }
  void TearDown() override {
    tun_.reset();
    network_.reset();
    entry_.reset();
    namespace_.reset();
  }

  // Runs an iproute2 step inside the namespace; the test stops when it fails.
  void shell(const std::string& command) {
    const auto result = namespace_->run(command);
    ASSERT_EQ(result.exitCode, 0) << command << ": " << result.output;
  }
  std::string shellOutput(const std::string& command) { return namespace_->run(command).output; }

  std::uint32_t indexOf(const std::string& name) {
    const LinkList list = network_->listLinks();
    const NetLink* link = findLink(list, name);
    return link != nullptr ? link->index : 0;
  }

  // kvt0: a tun device, up, held open so it has a carrier.
  void makeTunnel() {
    shell("ip tuntap add dev kvt0 mode tun");
    tun_.emplace("kvt0");
    ASSERT_TRUE(tun_->attached());
    shell("ip link set kvt0 up");
  }

  test_support::TempDir state_;
  std::optional<NetworkNamespace> namespace_;
  std::optional<ScopedNamespaceEntry> entry_;
  std::optional<TunReader> tun_;
  std::unique_ptr<NetworkConfig> network_;
};

TEST_F(LinuxNetworkConfigTest, ListsLinksWithKindStateAndAddresses) {
  shell("ip tuntap add dev kvt0 mode tun && ip link set kvt0 up");
  shell("ip tuntap add dev kvt1 mode tun && ip link set kvt1 alias \"Korvanta test link\"");
  shell("ip link add kvv0 type veth peer name kvv1");

  struct Expected {
    const char* name;
    const char* description;
    bool up;
  };
  const Expected before[] = {
      {"lo", "", true},                          // unknown state, up and running
      {"uplink0", "veth", true},                 // operationally up
      {"kvt0", "tun", false},                    // up, but no process holds it: no carrier
      {"kvt1", "Korvanta test link", false},     // the alias wins over the kind
      {"kvv0", "veth", false},                   // administratively down
      {"kvv1", "veth", false},
  };
  LinkList list = network_->listLinks();
  ASSERT_TRUE(list.status.ok()) << list.status.message;
  for (const auto& expected : before) {
    SCOPED_TRACE(expected.name);
    const NetLink* link = findLink(list, expected.name);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->description, expected.description);
    EXPECT_EQ(link->up, expected.up);
    EXPECT_FALSE(link->hasDevice);  // all virtual
    EXPECT_NE(link->index, 0u);
  }
  EXPECT_EQ(list.links.size(), std::size(before));
  const NetLink* uplink = findLink(list, "uplink0");
  ASSERT_NE(uplink, nullptr);
  EXPECT_TRUE(hasAddress(*uplink, IpAddress::v4(10, 200, 0, 2), 24));

  // A core opening the device gives it a carrier: up (older kernels say "unknown" and running).
  TunReader reader("kvt0");
  ASSERT_TRUE(reader.attached());
  // The kernel applies the carrier change to the operational state a moment later.
  ASSERT_TRUE(eventually([&] { return shellOutput("ip link show kvt0").find(",LOWER_UP>") != std::string::npos; }))
      << shellOutput("ip link show kvt0");
  list = network_->listLinks();
  const NetLink* tunnel = findLink(list, "kvt0");
  ASSERT_NE(tunnel, nullptr);
  EXPECT_TRUE(tunnel->up);
}

TEST_F(LinuxNetworkConfigTest, EachCallActsInTheCallersNamespace) {
  // The object was made inside the first namespace; calls made from a second one see
  // that one's links, and calls made back in the first see the first's again.
  shell("ip tuntap add dev kvt0 mode tun");
  NetworkNamespace other;
  ASSERT_EQ(other.run("ip tuntap add dev kvt9 mode tun").exitCode, 0);
  {
    ScopedNamespaceEntry inOther(other);
    const LinkList list = network_->listLinks();
    ASSERT_TRUE(list.status.ok());
    EXPECT_NE(findLink(list, "kvt9"), nullptr);
    EXPECT_EQ(findLink(list, "kvt0"), nullptr);
  }
  const LinkList list = network_->listLinks();
  EXPECT_NE(findLink(list, "kvt0"), nullptr);
  EXPECT_EQ(findLink(list, "kvt9"), nullptr);
}

TEST_F(LinuxNetworkConfigTest, AddsAndDeletesAddresses) {
  makeTunnel();
  const std::uint32_t tunnel = indexOf("kvt0");
  ASSERT_NE(tunnel, 0u);
  const LinkAddress addresses[] = {
      {IpAddress::v4(172, 19, 0, 1), 30},
      {v6({0xfd, 0x00, 0x12, 0x34}, {0x01}), 64},
  };
  for (const auto& address : addresses) {
    SCOPED_TRACE(formatIp(address.address));
    const SysStatus added = network_->addAddress(tunnel, address);
    ASSERT_TRUE(added.ok()) << added.message;
    EXPECT_EQ(network_->addAddress(tunnel, address).code, EEXIST);

    LinkList list = network_->listLinks();
    ASSERT_NE(findLink(list, "kvt0"), nullptr);
    EXPECT_TRUE(hasAddress(*findLink(list, "kvt0"), address.address, address.prefixLength));

    ASSERT_TRUE(network_->deleteAddress(tunnel, address).ok());
    list = network_->listLinks();
    EXPECT_FALSE(hasAddress(*findLink(list, "kvt0"), address.address, address.prefixLength));
    EXPECT_NE(network_->deleteAddress(tunnel, address).code, 0);
  }
}

TEST_F(LinuxNetworkConfigTest, Ipv6AddressIsUsableAtOnce) {
  // uplink0 (a veth with a peer) runs duplicate address detection, which would keep a
  // new address "tentative" for a while; the address is added without it.
  const std::uint32_t uplink = indexOf("uplink0");
  ASSERT_TRUE(network_->addAddress(uplink, {v6({0xfd, 0x00, 0x12, 0x34}, {0x01}), 64}).ok());
  EXPECT_THAT(shellOutput("ip -6 addr show dev uplink0"), HasSubstr("fd00:1234::1/64"));
  EXPECT_THAT(shellOutput("ip -6 addr show dev uplink0 tentative"), Not(HasSubstr("fd00:1234::1")));
}

TEST_F(LinuxNetworkConfigTest, DefaultRouteThroughAnOnLinkGatewayTakesOverAndGoesAway) {
  makeTunnel();
  const std::uint32_t tunnel = indexOf("kvt0");
  const std::uint32_t uplink = indexOf("uplink0");
  ASSERT_TRUE(network_->addAddress(tunnel, {IpAddress::v4(172, 19, 0, 1), 30}).ok());
  EXPECT_EQ(network_->interfaceMetric(uplink), std::optional<std::uint32_t>(100));
  EXPECT_EQ(network_->interfaceMetric(tunnel), std::nullopt);

  struct Case {
    const char* name;
    IpAddress gateway;
  };
  const Case cases[] = {
      {"gateway in the tunnel's subnet", IpAddress::v4(172, 19, 0, 2)},
      {"gateway outside every subnet of the link", IpAddress::v4(10, 99, 0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Route route;
    route.family = IpFamily::V4;
    route.destination = IpAddress::v4(0, 0, 0, 0);
    route.prefixLength = 0;
    route.gateway = c.gateway;
    route.interfaceIndex = tunnel;
    route.metric = 0;

    const SysStatus added = network_->addRoute(route);
    ASSERT_TRUE(added.ok()) << added.message;
    EXPECT_TRUE(listsRoute(*network_, route));
    EXPECT_THAT(shellOutput("ip route get 1.1.1.1"), HasSubstr("dev kvt0"));
    EXPECT_EQ(network_->interfaceMetric(tunnel), std::optional<std::uint32_t>(0));
    EXPECT_EQ(network_->addRoute(route).code, EEXIST);

    ASSERT_TRUE(network_->deleteRoute(route).ok());
    EXPECT_FALSE(listsRoute(*network_, route));
    EXPECT_THAT(shellOutput("ip route get 1.1.1.1"), HasSubstr("dev uplink0"));
    EXPECT_EQ(network_->deleteRoute(route).code, ESRCH);
  }
  // The namespace's own default route, added by someone else, is listed as it is.
  Route uplinkDefault{IpFamily::V4, IpAddress::v4(0, 0, 0, 0), 0, IpAddress::v4(10, 200, 0, 1), uplink, 100};
  EXPECT_TRUE(listsRoute(*network_, uplinkDefault));
}

// Many machines get their default route at priority 0, the one the tunnel uses too; the
// kernel keeps one default route per priority, so the tunnel takes over with two halves.
TEST_F(LinuxNetworkConfigTest, DefaultRouteTakesOverFromAnotherLinksRouteOfTheSamePriority) {
  makeTunnel();
  shell("ip route add default via 10.200.0.1 dev uplink0 metric 0");
  const std::string uplinkBefore = shellOutput("ip route show dev uplink0");
  const std::uint32_t tunnel = indexOf("kvt0");
  ASSERT_TRUE(network_->addAddress(tunnel, {IpAddress::v4(172, 19, 0, 1), 30}).ok());
  const Route route{IpFamily::V4, IpAddress::v4(0, 0, 0, 0), 0, IpAddress::v4(172, 19, 0, 2),
                    tunnel, 0};

  const SysStatus added = network_->addRoute(route);
  ASSERT_TRUE(added.ok()) << added.message;
  EXPECT_TRUE(listsRoute(*network_, route));
  for (const char* target : {"1.1.1.1", "200.1.1.1"})
    EXPECT_THAT(shellOutput(std::string("ip route get ") + target), HasSubstr("dev kvt0"));
  EXPECT_EQ(network_->addRoute(route).code, EEXIST);

  ASSERT_TRUE(network_->deleteRoute(route).ok());
  EXPECT_FALSE(listsRoute(*network_, route));
  EXPECT_EQ(shellOutput("ip route show dev kvt0 | grep -v 172.19.0.0"), "");
  EXPECT_THAT(shellOutput("ip route get 1.1.1.1"), HasSubstr("dev uplink0"));
  EXPECT_EQ(shellOutput("ip route show dev uplink0"), uplinkBefore);
}

// The whole tunnel set-up on a machine whose only default route has the tunnel's metric:
// after Install the tunnel carries the traffic, after Uninstall the uplink does again. A
// default route of another metric already on the tunnel is not taken for the tunnel's own.
TEST_F(LinuxNetworkConfigTest, TunnelTakesTrafficFromAPhysicalDefaultRouteOfMetricZero) {
  struct Case {
    const char* name;
    const char* before;  // run once the tunnel device exists
  } cases[] = {
      {"only the uplink's default route", ""},
      {"a weaker default route already on the tunnel",
       "ip route add default via 172.19.0.2 dev kvt0 metric 50 onlink"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeTunnel();
    shell("ip route del default dev uplink0");
    shell("ip route add default via 10.200.0.1 dev uplink0 metric 0");
    if (*c.before) shell(c.before);
    const std::string uplinkBefore = shellOutput("ip route show dev uplink0");
    TunNetwork tun(*network_);

    ASSERT_TRUE(tun.Install("kvt0", "172.19.0.1", 30, "", 0, {})) << tun.lastError();
    for (const char* target : {"1.1.1.1", "200.1.1.1"})
      EXPECT_THAT(shellOutput(std::string("ip route get ") + target), HasSubstr("dev kvt0"));
    EXPECT_EQ(shellOutput("ip route show dev uplink0"), uplinkBefore);

    tun.Uninstall();
    shell("ip link del kvt0");
    EXPECT_THAT(shellOutput("ip route get 1.1.1.1"), HasSubstr("dev uplink0"));
    EXPECT_EQ(shellOutput("ip route show dev uplink0"), uplinkBefore);
  }
}

TEST_F(LinuxNetworkConfigTest, RoutesWithoutGatewayGoStraightOntoTheLink) {
  makeTunnel();
  const std::uint32_t tunnel = indexOf("kvt0");
  const Route routes[] = {
      {IpFamily::V4, IpAddress::v4(10, 50, 0, 0), 16, std::nullopt, tunnel, 5},
      {IpFamily::V6, v6({0x20, 0x01, 0x0d, 0xb8}, {}), 32, std::nullopt, tunnel, 10},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(formatIp(route.destination));
    const SysStatus added = network_->addRoute(route);
    ASSERT_TRUE(added.ok()) << added.message;
    EXPECT_TRUE(listsRoute(*network_, route));
    const std::string text = formatIp(route.destination) + "/" + std::to_string(route.prefixLength);
    EXPECT_THAT(shellOutput(std::string(route.family == IpFamily::V6 ? "ip -6" : "ip") + " route show " + text),
                HasSubstr("dev kvt0"));
    ASSERT_TRUE(network_->deleteRoute(route).ok());
    EXPECT_FALSE(listsRoute(*network_, route));
  }
}

// An unreachable IPv6 default refuses IPv6 at once while it is there, and deleting it
// takes only that route: the kernel's IPv6 deletion ignores the route type, so the
// uplink's own default route must survive it, also when it is asked to go twice.
TEST_F(LinuxNetworkConfigTest, UnreachableIpv6DefaultRefusesAndGoesAloneWhenDeleted) {
  const std::string uplinkDefault = shellOutput("ip -6 route show default");
  ASSERT_THAT(uplinkDefault, HasSubstr("dev uplink0")) << "the namespace's uplink is dual-stack";
  Route refused{IpFamily::V6, v6({}, {}), 0, std::nullopt, 0, 1};
  refused.unreachable = true;

  ASSERT_TRUE(network_->addRoute(refused).ok());
  EXPECT_THAT(shellOutput("ip -6 route get 2001:db8:202::1 2>&1"), HasSubstr("No route to host"));
  EXPECT_FALSE(listsRoute(*network_, refused)) << "unreachable routes are not listed";
  EXPECT_EQ(network_->addRoute(refused).code, EEXIST);

  ASSERT_TRUE(network_->deleteRoute(refused).ok());
  EXPECT_EQ(network_->deleteRoute(refused).code, ESRCH);
  EXPECT_EQ(shellOutput("ip -6 route show default"), uplinkDefault);
  EXPECT_THAT(shellOutput("ip -6 route get 2001:db8:202::1"), HasSubstr("dev uplink0"));

  // Malformed: a link, a gateway, or the metric 0 (which IPv6 reads as 1024).
  Route onLink = refused;
  onLink.interfaceIndex = indexOf("uplink0");
  Route viaGateway = refused;
  viaGateway.gateway = v6({0x20, 0x01, 0x0d, 0xb8}, {1});
  Route metricZero = refused;
  metricZero.metric = 0;
  for (const Route& bad : {onLink, viaGateway, metricZero}) EXPECT_EQ(network_->addRoute(bad).code, EINVAL);
}

TEST_F(LinuxNetworkConfigTest, RecordedInterfaceMetricRanksTheLinksRoutes) {
  makeTunnel();
  const std::uint32_t tunnel = indexOf("kvt0");
  Route route{IpFamily::V4, IpAddress::v4(0, 0, 0, 0), 0, IpAddress::v4(10, 99, 0, 1), tunnel, 0};

  struct Case {
    std::uint32_t interfaceMetric;
    const char* preferred;
  };
  for (const Case c : {Case{150, "dev uplink0"}, Case{50, "dev kvt0"}}) {
    SCOPED_TRACE(c.interfaceMetric);
    ASSERT_TRUE(network_->setInterfaceMetric(tunnel, c.interfaceMetric).ok());
    EXPECT_EQ(network_->interfaceMetric(tunnel), std::optional<std::uint32_t>(c.interfaceMetric));
    ASSERT_TRUE(network_->addRoute(route).ok());

    Route listed = route;
    listed.metric = c.interfaceMetric;
    EXPECT_TRUE(listsRoute(*network_, listed));
    EXPECT_THAT(shellOutput("ip route get 1.1.1.1"), HasSubstr(c.preferred));

    // Deleted the way it was added: the recorded metric applies again.
    ASSERT_TRUE(network_->deleteRoute(route).ok());
    EXPECT_FALSE(listsRoute(*network_, listed));
  }
  ASSERT_TRUE(network_->resetInterfaceMetric(tunnel).ok());
  EXPECT_EQ(network_->interfaceMetric(tunnel), std::nullopt);
}

TEST_F(LinuxNetworkConfigTest, FailuresCarryTheirErrno) {
  makeTunnel();
  const std::uint32_t tunnel = indexOf("kvt0");
  constexpr std::uint32_t kMissing = 9999;
  const IpAddress any = IpAddress::v4(0, 0, 0, 0);

  struct Case {
    const char* name;
    std::function<SysStatus()> call;
    int errnoValue;
    const char* ownText = nullptr;  // checked here before the kernel; else the system's text
  };
  const Case cases[] = {
      {"route on a missing link",
       [&] { return network_->addRoute({IpFamily::V4, any, 0, IpAddress::v4(10, 99, 0, 1), kMissing, 0}); },
       ENODEV},
      {"address on a missing link",
       [&] { return network_->addAddress(kMissing, {IpAddress::v4(10, 9, 0, 2), 24}); }, ENODEV},
      {"metric of a missing link", [&] { return network_->setInterfaceMetric(kMissing, 0); }, ENODEV},
      {"deleting a route that is not there",
       [&] { return network_->deleteRoute({IpFamily::V4, IpAddress::v4(10, 77, 0, 0), 16, std::nullopt, tunnel, 0}); },
       ESRCH},
      {"deleting an address that is not there",
       [&] { return network_->deleteAddress(tunnel, {IpAddress::v4(10, 77, 0, 1), 24}); }, EADDRNOTAVAIL},
      {"prefix longer than the address",
       [&] { return network_->addAddress(tunnel, {IpAddress::v4(10, 77, 0, 1), 33}); }, EINVAL,
       "prefix length 33 is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SysStatus status = c.call();
    EXPECT_EQ(status.code, c.errnoValue) << status.message;
    EXPECT_EQ(status.message, c.ownText ? c.ownText : SysStatus::fromErrno(c.errnoValue).message);
  }
}

}  // namespace
}  // namespace korvanta
