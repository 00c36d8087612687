#pragma once

// The plain-data side of the IP Helper layer: Win32 rows turned into the host's links and
// routes, the growing buffer GetAdaptersAddresses wants, and the name server lists that
// SetInterfaceDnsSettings takes. Nothing here calls the system, so all of it is checked on
// hand-made rows.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/platform/network_config.h"

namespace korvanta::win {

// An IPv4 or IPv6 socket address as an IpAddress; absent for any other family.
std::optional<IpAddress> FromSockaddr(const SOCKADDR* address);
std::optional<IpAddress> FromSockaddrInet(const SOCKADDR_INET& address);
SOCKADDR_INET ToSockaddrInet(const IpAddress& address);

// Whether a link is backed by a hardware device: an Ethernet (6) or Wi-Fi (71) interface
// that tunnels nothing and, when the system says so (GetIfEntry2's HardwareInterface flag,
// absent when it could not be read), is a hardware interface. The flag keeps out virtual
// Ethernet adapters (Hyper-V switches, TAP drivers) that report the Ethernet type.
bool IsHardwareLink(ULONG ifType, TUNNEL_TYPE tunnelType, std::optional<bool> hardwareInterface);

// One adapter of GetAdaptersAddresses: IfIndex (Ipv6IfIndex for an IPv6-only adapter),
// FriendlyName, Description, OperStatus, and the unicast addresses with their on-link
// prefix length.
NetLink LinkFromAdapter(const IP_ADAPTER_ADDRESSES& adapter, std::optional<bool> hardwareInterface);

// The first adapter of the list whose AdapterName is `guidText` (ignoring case) gives its
// FriendlyName; empty when none does.
std::string FriendlyNameOf(const IP_ADAPTER_ADDRESSES* adapters, const std::string& guidText);

// One row of GetIpForwardTable2 as a route of `family`; absent for a row of another
// family. Windows has no unreachable route type, so every row is an ordinary route.
std::optional<Route> RouteFromRow(const MIB_IPFORWARD_ROW2& row, IpFamily family);

// The parts of a route row that describe `route` (destination, next hop or none, link,
// metric), written over a row that InitializeIpForwardEntry prepared.
void FillForwardRow(const Route& route, MIB_IPFORWARD_ROW2& row);

// The parts of an address row for `address` on link `index`, preferred at once, over a row
// that InitializeUnicastIpAddressEntry prepared.
void FillUnicastRow(std::uint32_t index, const LinkAddress& address, MIB_UNICASTIPADDRESS_ROW& row);

// A prefix length the family can have (0-32, 0-128).
bool ValidPrefixLength(IpFamily family, int prefixLength);

// A call that fills a caller's buffer of *size bytes, or answers ERROR_BUFFER_OVERFLOW with
// the size it needs in *size.
using SizedQuery = std::function<ULONG(void* buffer, ULONG* size)>;

struct QueryBuffer {
  ULONG code = ERROR_SUCCESS;
  std::vector<std::uint64_t> storage;  // 8-byte aligned, as the adapter records need

  const void* data() const { return storage.data(); }
};

// Calls `query` with `initialSize` bytes, and again with a larger buffer after each
// ERROR_BUFFER_OVERFLOW while the size asked for stays within `maxSize` (a few rounds at
// most: adapters may come and go between calls). ERROR_BUFFER_OVERFLOW when it never fit.
QueryBuffer QueryGrowing(const SizedQuery& query, ULONG initialSize = 15360, ULONG maxSize = 131072);

// The name servers of one link split by family into the comma-separated lists that
// DNS_INTERFACE_SETTINGS::NameServer takes, each address re-written in its plain form.
// EINVAL naming the first entry that is not an IP address.
struct DnsServerLists {
  SysStatus status;
  std::wstring ipv4;
  std::wstring ipv6;
};
DnsServerLists SplitDnsServers(const std::vector<std::string>& servers);

}  // namespace korvanta::win
