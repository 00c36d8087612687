/*
 * Translates between the Win32 records for addresses, adapters and routes and the host's own
 * IpAddress, NetLink and Route. Reading starts at FromSockaddr or FromSockaddrInet, whose absent
 * result for a foreign family makes LinkFromAdapter skip an address and RouteFromRow drop a row.
 * Writing goes the other way, through ToSockaddrInet into rows that the caller has already
 * initialised. The conversions keep no state between calls. QueryGrowing knows nothing of these
 * records: it only repeats the caller's query with larger buffers.
 */
#include "runner/platform/windows/network_rows.h"

#include <cerrno>
#include <cstring>

#include "runner/platform/windows/win_text.h"
#include "runner/platform/windows/winsock.h"

namespace korvanta::win {

namespace {

IpAddress FromV4(const IN_ADDR& address) {
  IpAddress ip;
  ip.family = IpFamily::V4;
  std::memcpy(ip.bytes.data(), &address, 4);
  return ip;
}

IpAddress FromV6(const IN6_ADDR& address) {
  IpAddress ip;
  ip.family = IpFamily::V6;
  std::memcpy(ip.bytes.data(), &address, 16);
  return ip;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const char* a, const std::string& b) {
  // The length test comes first so that the loop below, which runs to b.size(), cannot read past
  // the end of `a`.
  if (a == nullptr || std::strlen(a) != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

void AppendServer(std::wstring& list, const IpAddress& address) {
  if (!list.empty()) list += L',';
  list += Widen(formatIp(address));
}

}  // namespace

std::optional<IpAddress> FromSockaddr(const SOCKADDR* address) {
  if (address == nullptr) return std::nullopt;
  // The family field is common to all socket addresses, so it is read before the pointer is cast
  // to the larger structure it announces.
  if (address->sa_family == AF_INET)
    return FromV4(reinterpret_cast<const SOCKADDR_IN*>(address)->sin_addr);
  if (address->sa_family == AF_INET6)
    return FromV6(reinterpret_cast<const SOCKADDR_IN6*>(address)->sin6_addr);
  return std::nullopt;
}

std::optional<IpAddress> FromSockaddrInet(const SOCKADDR_INET& address) {
  if (address.si_family == AF_INET) return FromV4(address.Ipv4.sin_addr);
  if (address.si_family == AF_INET6) return FromV6(address.Ipv6.sin6_addr);
  return std::nullopt;
}

SOCKADDR_INET ToSockaddrInet(const IpAddress& address) {
  // Zeroed first, so the port and, for IPv6, the flow and scope fields are 0; only family and
  // address are filled in.
  SOCKADDR_INET result{};
  if (address.family == IpFamily::V4) {
    result.Ipv4.sin_family = AF_INET;
    std::memcpy(&result.Ipv4.sin_addr, address.bytes.data(), 4);
  } else {
    result.Ipv6.sin6_family = AF_INET6;
    std::memcpy(&result.Ipv6.sin6_addr, address.bytes.data(), 16);
  }
  return result;
}

bool IsHardwareLink(ULONG ifType, TUNNEL_TYPE tunnelType, std::optional<bool> hardwareInterface) {
  const bool physicalType = ifType == IF_TYPE_ETHERNET_CSMACD || ifType == IF_TYPE_IEEE80211;
  // An unknown flag counts as hardware, so an Ethernet adapter whose flag could not be read still
  // passes, while one that reports false does not.
  return physicalType && tunnelType == TUNNEL_TYPE_NONE && hardwareInterface.value_or(true);
}

NetLink LinkFromAdapter(const IP_ADAPTER_ADDRESSES& adapter, std::optional<bool> hardwareInterface) {
  NetLink link;
  link.index = adapter.IfIndex != 0 ? adapter.IfIndex : adapter.Ipv6IfIndex;
  if (adapter.FriendlyName != nullptr) link.name = Narrow(adapter.FriendlyName);
  if (adapter.Description != nullptr) link.description = Narrow(adapter.Description);
  link.up = adapter.OperStatus == IfOperStatusUp;
  link.hasDevice = IsHardwareLink(adapter.IfType, adapter.TunnelType, hardwareInterface);
  for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter.FirstUnicastAddress; unicast != nullptr;
       unicast = unicast->Next) {
    const std::optional<IpAddress> address = FromSockaddr(unicast->Address.lpSockaddr);
    if (address) link.addresses.push_back({*address, unicast->OnLinkPrefixLength});
  }
  return link;
}

std::string FriendlyNameOf(const IP_ADAPTER_ADDRESSES* adapters, const std::string& guidText) {
  for (const IP_ADAPTER_ADDRESSES* adapter = adapters; adapter != nullptr; adapter = adapter->Next) {
    // The search ends at the first matching name even if that adapter has no friendly name; the
    // caller then gets the same empty text as for no match.
    if (EqualIgnoringCase(adapter->AdapterName, guidText))
      return adapter->FriendlyName != nullptr ? Narrow(adapter->FriendlyName) : std::string();
  }
  return {};
}

std::optional<Route> RouteFromRow(const MIB_IPFORWARD_ROW2& row, IpFamily family) {
  const ADDRESS_FAMILY wanted = family == IpFamily::V4 ? AF_INET : AF_INET6;
  if (row.DestinationPrefix.Prefix.si_family != wanted) return std::nullopt;
  const std::optional<IpAddress> destination = FromSockaddrInet(row.DestinationPrefix.Prefix);
  if (!destination) return std::nullopt;
  Route route;
  route.family = family;
  route.destination = *destination;
  route.prefixLength = row.DestinationPrefix.PrefixLength;
  const std::optional<IpAddress> nextHop = FromSockaddrInet(row.NextHop);
  if (nextHop && nextHop->family == destination->family && !nextHop->isUnspecified())
    route.gateway = *nextHop;
  route.interfaceIndex = row.InterfaceIndex;
  // The row's own metric. Windows ranks a route by this plus its interface's metric; the
  // interface part is read and set through interfaceMetric.
  route.metric = row.Metric;
  return route;
}

void FillForwardRow(const Route& route, MIB_IPFORWARD_ROW2& row) {
  row.InterfaceIndex = route.interfaceIndex;
  row.DestinationPrefix.Prefix = ToSockaddrInet(route.destination);
  // The cast keeps only the low eight bits, so the length must already lie in its family's range,
  // which ValidPrefixLength tests.
  row.DestinationPrefix.PrefixLength = static_cast<UINT8>(route.prefixLength);
  // No gateway: the unspecified address of the family, a route straight onto the link.
  IpAddress onLink;
  onLink.family = route.destination.family;
  row.NextHop = ToSockaddrInet(route.gateway ? *route.gateway : onLink);
  row.Metric = route.metric;
}

void FillUnicastRow(std::uint32_t index, const LinkAddress& address, MIB_UNICASTIPADDRESS_ROW& row) {
  row.InterfaceIndex = index;
  row.Address = ToSockaddrInet(address.address);
  row.OnLinkPrefixLength = static_cast<UINT8>(address.prefixLength);
  // Usable at once: duplicate address detection would hold a tunnel's address back for a
  // while, and no other host shares the tunnel's link.
  row.DadState = IpDadStatePreferred;
}

bool ValidPrefixLength(IpFamily family, int prefixLength) {
  return prefixLength >= 0 && prefixLength <= (family == IpFamily::V4 ? 32 : 128);
}

// If the query refuses every size without naming a larger one, the defaults try 15360, 30720,
// 61440 and 122880 bytes and then give up. If it asks for 20000 after the first refusal, the
// second round uses exactly 20000.
QueryBuffer QueryGrowing(const SizedQuery& query, ULONG initialSize, ULONG maxSize) {
  constexpr int kRounds = 4;
  QueryBuffer result;
  ULONG size = initialSize;
  for (int round = 0; round < kRounds; ++round) {
    // Rounds up to whole 8-byte words: 20001 bytes take 2501 words, or 20008 bytes. The query is
    // still told 20001.
    result.storage.assign((static_cast<std::size_t>(size) + 7) / 8, 0);
    ULONG asked = size;
    result.code = query(result.storage.data(), &asked);
    // Success and every other error end the loop alike, so the caller must check `code` before
    // reading the storage.
    if (result.code != ERROR_BUFFER_OVERFLOW) return result;
    // A size no larger than the one just refused (the list grew meanwhile, or the call
    // did not say) still gets a bigger buffer.
    const ULONG next = asked > size ? asked : (size <= maxSize / 2 ? size * 2 : maxSize);
    // `next` equals `size` once the maximum itself has been refused; another round would only
    // repeat the same call.
    if (next > maxSize || next <= size) break;
    size = next;
  }
  result.code = ERROR_BUFFER_OVERFLOW;
  // Emptied so that nothing left by a refused call can be taken for a result.
  result.storage.clear();
  return result;
}

DnsServerLists SplitDnsServers(const std::vector<std::string>& servers) {
  EnsureWinsock();
  DnsServerLists lists;
  for (const std::string& text : servers) {
    IN_ADDR v4{};
    IN6_ADDR v6{};
    // inet_pton stops at the first NUL, so without this test an entry with a valid address before
    // an embedded NUL would be accepted and its tail ignored.
    const bool clean = !text.empty() && text.find('\0') == std::string::npos;
    if (clean && inet_pton(AF_INET, text.c_str(), &v4) == 1) {
      AppendServer(lists.ipv4, FromV4(v4));
    } else if (clean && inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
      AppendServer(lists.ipv6, FromV6(v6));
    } else {
      // One bad entry discards the servers gathered so far, so a caller never gets a partial list.
      return {SysStatus::failure(EINVAL, "name server \"" + text + "\" is not an IP address"), {}, {}};
    }
  }
  return lists;
}

}  // namespace korvanta::win
