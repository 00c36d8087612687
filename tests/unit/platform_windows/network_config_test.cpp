// The IP Helper network layer: the row conversions on hand-made rows, and under Wine (or
// Windows) the read calls for real. Writes need an administrator on a real Windows; here
// they are only made against an interface index no machine has, where each must answer
// with a clear failure.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "runner/platform/windows/network_rows.h"
#include "runner/platform/windows/windows_network_config.h"

namespace korvanta::win {
namespace {

// Puts `leading` at the front and `last` in byte 15, with zeros between: V6({0xfe, 0x80}, 1) is
// fe80::1. `leading` must hold at most 16 bytes, and a sixteenth would be overwritten by `last`.
IpAddress V6(std::initializer_list<std::uint8_t> leading, std::uint8_t last) {
  std::array<std::uint8_t, 16> bytes{};
  std::copy(leading.begin(), leading.end(), bytes.begin());
  bytes[15] = last;
  return IpAddress::v6(bytes);
}

// Builds a row from zeroed memory, so fields not set here are zero. An on-link route is written as
// Windows keeps it, with the all-zero address of the same family as its next hop.
MIB_IPFORWARD_ROW2 ForwardRow(const IpAddress& destination, int prefix, const IpAddress& nextHop,
                              ULONG interfaceIndex, ULONG metric) {
  MIB_IPFORWARD_ROW2 row{};
  row.DestinationPrefix.Prefix = ToSockaddrInet(destination);
  row.DestinationPrefix.PrefixLength = static_cast<UINT8>(prefix);
  row.NextHop = ToSockaddrInet(nextHop);
  row.InterfaceIndex = interfaceIndex;
  row.Metric = metric;
  return row;
}

// The family is taken from the destination, so a test cannot build a route whose two families
// disagree. A `gateway` of nullopt stands for on-link, where a row has an all-zero next hop.
Route MakeRoute(const IpAddress& destination, int prefix, std::optional<IpAddress> gateway, std::uint32_t index,
                std::uint32_t metric) {
  Route route;
  route.family = destination.family;
  route.destination = destination;
  route.prefixLength = prefix;
  route.gateway = gateway;
  route.interfaceIndex = index;
  route.metric = metric;
  return route;
}

TEST(NetworkRowsTest, ForwardRowsBecomeRoutesOfTheirFamily) {
  const IpAddress any4 = IpAddress::v4(0, 0, 0, 0);
  const IpAddress any6 = IpAddress::v6({});
  struct Case {
    const char* what;
    MIB_IPFORWARD_ROW2 row;
    IpFamily asked;
    std::optional<Route> expected;
  };
  const Case cases[] = {
      {"IPv4 default via a gateway", ForwardRow(any4, 0, IpAddress::v4(192, 168, 1, 1), 12, 25), IpFamily::V4,
       MakeRoute(any4, 0, IpAddress::v4(192, 168, 1, 1), 12, 25)},
      {"IPv4 on-link subnet", ForwardRow(IpAddress::v4(10, 8, 0, 0), 24, any4, 30, 0), IpFamily::V4,
       MakeRoute(IpAddress::v4(10, 8, 0, 0), 24, std::nullopt, 30, 0)},
      {"IPv6 default via a link-local router", ForwardRow(any6, 0, V6({0xfe, 0x80}, 1), 7, 256), IpFamily::V6,
       MakeRoute(any6, 0, V6({0xfe, 0x80}, 1), 7, 256)},
      {"IPv6 host route on-link", ForwardRow(V6({0x20, 0x01, 0x0d, 0xb8}, 5), 128, any6, 7, 1), IpFamily::V6,
       MakeRoute(V6({0x20, 0x01, 0x0d, 0xb8}, 5), 128, std::nullopt, 7, 1)},
      {"IPv4 row asked for as IPv6", ForwardRow(any4, 0, any4, 1, 1), IpFamily::V6, std::nullopt},
      {"IPv6 row asked for as IPv4", ForwardRow(any6, 0, any6, 1, 1), IpFamily::V4, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RouteFromRow(c.row, c.asked), c.expected);
  }

  // AF_UNSPEC is neither IPv4 nor IPv6, so the row must be dropped rather than read as one of
  // them.
  MIB_IPFORWARD_ROW2 unknownFamily{};
  unknownFamily.DestinationPrefix.Prefix.si_family = AF_UNSPEC;
  EXPECT_EQ(RouteFromRow(unknownFamily, IpFamily::V4), std::nullopt);
}

TEST(NetworkRowsTest, RouteWrittenToARowReadsBackTheSame) {
  const Route routes[] = {
      MakeRoute(IpAddress::v4(0, 0, 0, 0), 0, IpAddress::v4(10, 8, 0, 1), 30, 0),
      MakeRoute(IpAddress::v4(203, 0, 113, 7), 32, std::nullopt, 12, 5),
      MakeRoute(IpAddress::v6({}), 0, std::nullopt, 30, 1),
      MakeRoute(V6({0x20, 0x01, 0x0d, 0xb8}, 0), 64, V6({0xfe, 0x80}, 1), 7, 1024),
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(formatIp(route.destination) + "/" + std::to_string(route.prefixLength));
    MIB_IPFORWARD_ROW2 row{};
    FillForwardRow(route, row);
    EXPECT_EQ(RouteFromRow(row, route.family), route);
  }
}

TEST(NetworkRowsTest, AddressRowsCarryLinkAddressAndPrefix) {
  MIB_UNICASTIPADDRESS_ROW row{};
  FillUnicastRow(30, {V6({0xfd, 0x00}, 2), 64}, row);
  EXPECT_EQ(row.InterfaceIndex, 30u);
  EXPECT_EQ(row.OnLinkPrefixLength, 64);
  // The Preferred state lets the address be used without waiting for duplicate address detection.
  EXPECT_EQ(row.DadState, IpDadStatePreferred);
  EXPECT_EQ(FromSockaddrInet(row.Address), V6({0xfd, 0x00}, 2));

  // The upper bound is the address width in bits and is itself allowed: 32 passes and 33 fails for
  // IPv4, 128 passes and 129 fails for IPv6. Negative lengths fail too.
  EXPECT_TRUE(ValidPrefixLength(IpFamily::V4, 32));
  EXPECT_FALSE(ValidPrefixLength(IpFamily::V4, 33));
  EXPECT_TRUE(ValidPrefixLength(IpFamily::V6, 128));
  EXPECT_FALSE(ValidPrefixLength(IpFamily::V6, 129));
  EXPECT_FALSE(ValidPrefixLength(IpFamily::V6, -1));
}

// Three facts decide together. The interface type must be Ethernet or Wi-Fi, and the tunnel type
// must be none even when the hardware flag is true. A flag of false rules a link out, but an
// unreadable flag leaves the decision to the other two, so an Ethernet card still counts.
TEST(NetworkRowsTest, HardwareLinksAreEthernetOrWifiThatTunnelNothing) {
  struct Case {
    const char* what;
    ULONG ifType;
    TUNNEL_TYPE tunnel;
    std::optional<bool> hardwareFlag;
    bool expected;
  };
  const Case cases[] = {
      {"Ethernet card", IF_TYPE_ETHERNET_CSMACD, TUNNEL_TYPE_NONE, true, true},
      {"Ethernet, flag unreadable", IF_TYPE_ETHERNET_CSMACD, TUNNEL_TYPE_NONE, std::nullopt, true},
      {"Wi-Fi", IF_TYPE_IEEE80211, TUNNEL_TYPE_NONE, true, true},
      {"TAP or Hyper-V switch: Ethernet type, no hardware", IF_TYPE_ETHERNET_CSMACD, TUNNEL_TYPE_NONE, false, false},
      {"Wintun", IF_TYPE_PROP_VIRTUAL, TUNNEL_TYPE_NONE, std::nullopt, false},
      {"loopback", IF_TYPE_SOFTWARE_LOOPBACK, TUNNEL_TYPE_NONE, false, false},
      {"Teredo", IF_TYPE_TUNNEL, TUNNEL_TYPE_TEREDO, false, false},
      {"Ethernet type that tunnels", IF_TYPE_ETHERNET_CSMACD, TUNNEL_TYPE_6TO4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsHardwareLink(c.ifType, c.tunnel, c.hardwareFlag), c.expected);
  }
}

// One adapter record with an IPv4 and an IPv6 address, as GetAdaptersAddresses links them.
struct AdapterRecord {
  // The list nodes and the adapter point into the members of the same object. A copied record
  // would still point into the one it was copied from, so the tests keep each record in place as a
  // local variable.
  SOCKADDR_IN v4{};
  SOCKADDR_IN6 v6{};
  IP_ADAPTER_UNICAST_ADDRESS unicast[2]{};
  std::wstring friendlyName = L"Ethernet 2 \u00e9";
  std::wstring description = L"Intel(R) Ethernet";
  char adapterName[64] = "{0A1B2C3D-0000-4000-8000-00000000ABCD}";
  IP_ADAPTER_ADDRESSES adapter{};

  AdapterRecord() {
    v4.sin_family = AF_INET;
    const std::uint8_t v4Bytes[4] = {192, 168, 1, 20};
    // The bytes are copied in written order, which is network order, so no byte swap is needed.
    std::memcpy(&v4.sin_addr, v4Bytes, 4);
    v6.sin6_family = AF_INET6;
    v6.sin6_addr.s6_addr[0] = 0xfe;
    v6.sin6_addr.s6_addr[1] = 0x80;
    v6.sin6_addr.s6_addr[15] = 9;
    unicast[0].Address.lpSockaddr = reinterpret_cast<SOCKADDR*>(&v4);
    unicast[0].OnLinkPrefixLength = 24;
    unicast[0].Next = &unicast[1];
    unicast[1].Address.lpSockaddr = reinterpret_cast<SOCKADDR*>(&v6);
    unicast[1].OnLinkPrefixLength = 64;
    adapter.FirstUnicastAddress = &unicast[0];
    adapter.FriendlyName = friendlyName.data();
    adapter.Description = description.data();
    adapter.AdapterName = adapterName;
    adapter.IfIndex = 12;
    adapter.Ipv6IfIndex = 12;
    adapter.OperStatus = IfOperStatusUp;
    adapter.IfType = IF_TYPE_ETHERNET_CSMACD;
    adapter.TunnelType = TUNNEL_TYPE_NONE;
  }
};

TEST(NetworkRowsTest, AdapterRecordBecomesALink) {
  AdapterRecord record;
  const NetLink link = LinkFromAdapter(record.adapter, true);
  EXPECT_EQ(link.index, 12u);
  // The wide name has to arrive as UTF-8: the single unit 00E9 becomes the two bytes C3 A9.
  EXPECT_EQ(link.name, "Ethernet 2 \xc3\xa9");
  EXPECT_EQ(link.description, "Intel(R) Ethernet");
  EXPECT_TRUE(link.up);
  EXPECT_TRUE(link.hasDevice);
  ASSERT_EQ(link.addresses.size(), 2u);
  EXPECT_EQ(link.addresses[0].address, IpAddress::v4(192, 168, 1, 20));
  EXPECT_EQ(link.addresses[0].prefixLength, 24);
  EXPECT_EQ(link.addresses[1].address, V6({0xfe, 0x80}, 9));
  EXPECT_EQ(link.addresses[1].prefixLength, 64);

  // An IPv6-only adapter has no IPv4 index; a dormant one is not up; null texts are empty.
  record.adapter.IfIndex = 0;
  record.adapter.Ipv6IfIndex = 40;
  record.adapter.OperStatus = IfOperStatusDormant;
  record.adapter.FriendlyName = nullptr;
  record.adapter.Description = nullptr;
  // The record is changed in place and converted again. With an IPv4 index of 0 the link must take
  // the IPv6 index, 40, since an index of 0 would name no interface.
  const NetLink ipv6Only = LinkFromAdapter(record.adapter, std::nullopt);
  EXPECT_EQ(ipv6Only.index, 40u);
  EXPECT_FALSE(ipv6Only.up);
  EXPECT_TRUE(ipv6Only.name.empty());
  EXPECT_TRUE(ipv6Only.description.empty());
}

TEST(NetworkRowsTest, FriendlyNameIsFoundByGuidIgnoringCase) {
  AdapterRecord first;
  AdapterRecord second;
  second.friendlyName = L"Korvanta";
  // Assigning the string may move its characters, so the adapter's pointer has to be set again.
  // `adapterName` is an array overwritten in place, and its pointer stays good.
  second.adapter.FriendlyName = second.friendlyName.data();
  std::strcpy(second.adapterName, "{F1A5B10C-9D2E-4A3B-8C7D-1E2F3A4B5C6D}");
  // Puts the wanted adapter second, so the lookup has to follow `Next` past a record that does not
  // match.
  first.adapter.Next = &second.adapter;

  EXPECT_EQ(FriendlyNameOf(&first.adapter, "{f1a5b10c-9d2e-4a3b-8c7d-1e2f3a4b5c6d}"), "Korvanta");
  // A near miss must not match: here the last digit differs, and in the next check the GUID has
  // one extra character. Both give an empty name, as does an empty list.
  EXPECT_EQ(FriendlyNameOf(&first.adapter, "{F1A5B10C-9D2E-4A3B-8C7D-1E2F3A4B5C6E}"), "");
  EXPECT_EQ(FriendlyNameOf(&first.adapter, "{F1A5B10C-9D2E-4A3B-8C7D-1E2F3A4B5C6D}x"), "");
  EXPECT_EQ(FriendlyNameOf(nullptr, "{F1A5B10C-9D2E-4A3B-8C7D-1E2F3A4B5C6D}"), "");
}

// The first call is offered 15360 bytes. After an overflow the next size is what the call asked
// for, or double the last one if the call asked for no more than it had: 15360, 30720, 61440.
// Sizes up to 131072 are allowed, so 131073 ends the query after one call. At most four calls are
// made: in the last case the fourth asks for 50000, well within the limit, and the query still
// gives up.
TEST(NetworkRowsTest, BufferGrowsToWhatTheCallAsksWithinTheLimit) {
  struct Case {
    const char* what;
    std::vector<ULONG> asked;  // per call: the size the call wants; 0 = it fits
    ULONG finalCode;
    std::vector<ULONG> offered;  // the sizes the calls were given
  };
  const Case cases[] = {
      {"fits at once", {0}, ERROR_SUCCESS, {15360}},
      {"grows once", {40000, 0}, ERROR_SUCCESS, {15360, 40000}},
      {"grows up to the limit", {131072, 0}, ERROR_SUCCESS, {15360, 131072}},
      {"asks beyond the limit", {131073}, ERROR_BUFFER_OVERFLOW, {15360}},
      {"no size given: doubles", {15360, 15360, 0}, ERROR_SUCCESS, {15360, 30720, 61440}},
      {"never fits: gives up", {200, 200, 200, 200, 200, 200}, ERROR_BUFFER_OVERFLOW, {15360, 30720, 61440, 122880}},
      {"keeps growing: gives up", {20000, 30000, 40000, 50000, 60000}, ERROR_BUFFER_OVERFLOW,
       {15360, 20000, 30000, 40000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ULONG> offered;
    // Stands in for the system call: it records the size offered, then answers from the script in
    // `asked`.
    const QueryBuffer buffer = QueryGrowing([&](void* data, ULONG* size) -> ULONG {
      EXPECT_NE(data, nullptr);
      offered.push_back(*size);
      // `at` throws when there are more calls than the script has entries, so one call too many
      // fails the test instead of reading past the end.
      const ULONG wants = c.asked.at(offered.size() - 1);
      if (wants == 0) return ERROR_SUCCESS;
      *size = wants;
      return ERROR_BUFFER_OVERFLOW;
    });
    EXPECT_EQ(buffer.code, c.finalCode);
    EXPECT_EQ(offered, c.offered);
    if (c.finalCode == ERROR_SUCCESS) {
      // The storage is counted in units of eight bytes, so 15360 bytes need at least 1920 of them.
      EXPECT_GE(buffer.storage.size() * 8, c.offered.back());
    }
  }

  // A code other than overflow is no reason to grow the buffer and is handed back unchanged.
  const QueryBuffer other = QueryGrowing([](void*, ULONG*) -> ULONG { return ERROR_NO_DATA; });
  EXPECT_EQ(other.code, static_cast<ULONG>(ERROR_NO_DATA));
}

TEST(NetworkRowsTest, NameServersSplitByFamilyAndRefuseNonAddresses) {
  struct Case {
    std::vector<std::string> servers;
    int code;
    std::wstring ipv4;
    std::wstring ipv6;
  };
  const Case cases[] = {
      {{}, 0, L"", L""},
      {{"10.8.0.1", "1.1.1.1"}, 0, L"10.8.0.1,1.1.1.1", L""},
      {{"2001:4860:4860:0:0:0:0:8888", "9.9.9.9", "FD00::1"}, 0, L"9.9.9.9", L"2001:4860:4860::8888,fd00::1"},
      {{"1.1.1.1,8.8.8.8"}, EINVAL, L"", L""},
      {{"10.8.0.1", "dns.example"}, EINVAL, L"", L""},
      {{""}, EINVAL, L"", L""},
      {{std::string("1.1.1.1\0,6.6.6.6", 15)}, EINVAL, L"", L""},
      {{"fe80::1%5"}, EINVAL, L"", L""},
      {{" 1.1.1.1"}, EINVAL, L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.servers));
    const DnsServerLists lists = SplitDnsServers(c.servers);
    EXPECT_EQ(lists.status.code, c.code) << lists.status.message;
    EXPECT_EQ(lists.ipv4, c.ipv4);
    EXPECT_EQ(lists.ipv6, c.ipv6);
  }
}

// Runs against the machine's real interfaces, so it checks rules that hold anywhere instead of
// exact values: a nonzero index, a name, prefixes that fit their family, and at least one address
// over all links.
TEST(WindowsNetworkConfigTest, ListsLinksWithLoopbackOrAddresses) {
  WindowsNetworkConfig network;
  const LinkList list = network.listLinks();
  ASSERT_TRUE(list.status.ok()) << list.status.message;
  ASSERT_FALSE(list.links.empty());
  bool anyAddress = false;
  for (const NetLink& link : list.links) {
    SCOPED_TRACE(link.name);
    EXPECT_NE(link.index, 0u);
    EXPECT_FALSE(link.name.empty());
    for (const LinkAddress& address : link.addresses)
      EXPECT_TRUE(ValidPrefixLength(address.address.family, address.prefixLength));
    anyAddress = anyAddress || !link.addresses.empty();
  }
  EXPECT_TRUE(anyAddress);
}

TEST(WindowsNetworkConfigTest, ListsRoutesOfTheAskedFamilyOnListedLinks) {
  WindowsNetworkConfig network;
  const LinkList links = network.listLinks();
  ASSERT_TRUE(links.status.ok()) << links.status.message;
  // Both families must be readable without error, but an empty IPv6 list is accepted, since a
  // machine may have no IPv6 routes.
  for (const IpFamily family : {IpFamily::V4, IpFamily::V6}) {
    const RouteList list = network.listRoutes(family);
    ASSERT_TRUE(list.status.ok()) << list.status.message;
    for (const Route& route : list.routes) {
      SCOPED_TRACE(formatIp(route.destination) + "/" + std::to_string(route.prefixLength));
      EXPECT_EQ(route.family, family);
      EXPECT_EQ(route.destination.family, family);
      EXPECT_TRUE(ValidPrefixLength(family, route.prefixLength));
      EXPECT_FALSE(route.unreachable);
      if (route.gateway) {
        EXPECT_EQ(route.gateway->family, family);
      }
    }
    if (family == IpFamily::V4) {
      ASSERT_FALSE(list.routes.empty());
      // One route on a listed link is enough to show that routes and links use the same interface
      // numbering. The two lists are read at different moments, so a match for every route is not
      // demanded.
      bool onListedLink = false;
      for (const Route& route : list.routes)
        for (const NetLink& link : links.links) onListedLink = onListedLink || route.interfaceIndex == link.index;
      EXPECT_TRUE(onListedLink);
    }
  }
}

TEST(WindowsNetworkConfigTest, WritesToAnUnknownInterfaceFailClearly) {
  // No machine has an interface of this index, so nothing is changed even with the rights.
  constexpr std::uint32_t kNoSuchIndex = 0x7ffffff0;
  WindowsNetworkConfig network;
  const Route route = MakeRoute(IpAddress::v4(203, 0, 113, 0), 24, std::nullopt, kNoSuchIndex, 5);
  const LinkAddress address{IpAddress::v4(203, 0, 113, 9), 24};
  // The calls run in the order written while the array is filled. None depends on an earlier one
  // succeeding, and the loop below then checks every result, so one failure does not hide the
  // others.
  const std::pair<const char*, SysStatus> results[] = {
      {"setInterfaceMetric", network.setInterfaceMetric(kNoSuchIndex, 5)},
      {"resetInterfaceMetric", network.resetInterfaceMetric(kNoSuchIndex)},
      {"addAddress", network.addAddress(kNoSuchIndex, address)},
      {"deleteAddress", network.deleteAddress(kNoSuchIndex, address)},
      {"addRoute", network.addRoute(route)},
      {"deleteRoute", network.deleteRoute(route)},
      {"setLinkDns", network.setLinkDns(kNoSuchIndex, {"10.8.0.1"})},
      {"revertLinkDns", network.revertLinkDns(kNoSuchIndex)},
  };
  for (const auto& [call, status] : results) {
    SCOPED_TRACE(call);
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.message.empty());
    // Where Wine (or an old Windows) lacks the call, the failure names it.
    if (status.code == ENOSYS) {
      EXPECT_NE(status.message.find(" is not available on this system"), std::string::npos) << status.message;
    }
  }
  // A failed read is told apart from a metric of 0 by nullopt. Restoring DNS must still succeed
  // after the `setLinkDns` call above failed.
  EXPECT_EQ(network.interfaceMetric(kNoSuchIndex), std::nullopt);
  EXPECT_TRUE(network.restoreLeftoverDns().ok());
}

TEST(WindowsNetworkConfigTest, RefusesWhatWindowsCannotDoBeforeCallingIt) {
  WindowsNetworkConfig network;
  // The address, prefix and metric are in range, so the unreachable mark is what sets this route
  // apart.
  Route unreachable = MakeRoute(IpAddress::v6({}), 0, std::nullopt, 0, 1);
  unreachable.unreachable = true;
  const SysStatus added = network.addRoute(unreachable);
  EXPECT_EQ(added.code, ENOSYS);
  EXPECT_NE(added.message.find("unreachable"), std::string::npos) << added.message;
  // Such a route cannot be added, so deleting it answers that there is none, unlike the ENOSYS
  // from adding.
  EXPECT_EQ(network.deleteRoute(unreachable).code, ENOENT);

  // Each of these calls has one bad value, a prefix one past its family's limit or a server text
  // that is not an address. Interface 1 may well exist, so the values have to be refused before
  // anything is written.
  EXPECT_EQ(network.addAddress(1, {IpAddress::v4(10, 8, 0, 2), 33}).code, EINVAL);
  EXPECT_EQ(network.addRoute(MakeRoute(IpAddress::v6({}), 129, std::nullopt, 1, 1)).code, EINVAL);
  EXPECT_EQ(network.setLinkDns(1, {"10.8.0.1;calc.exe"}).code, EINVAL);
}

}  // namespace
}  // namespace korvanta::win
