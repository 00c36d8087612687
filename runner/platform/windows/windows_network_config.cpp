/*
 * Reads and changes links, routes, addresses, metrics and DNS servers through IP Helper. The
 * changing calls follow one path: check the input, look up the system functions, initialize a row,
 * fill it, submit it, and turn a bad code into a SysStatus through CallFailed. Metric changes go
 * through ChangeInterface, which rewrites the row of each address family, and DNS changes through
 * WriteLinkDns. Nothing is cached between calls, so each one works on the system's current state.
 */
#include "runner/platform/windows/windows_network_config.h"

#include <cerrno>
#include <functional>

#include "runner/platform/windows/adapter_list.h"
#include "runner/platform/windows/iphlpapi_function.h"
#include "runner/platform/windows/network_rows.h"
#include "runner/platform/windows/win_text.h"

namespace korvanta {

namespace {

using win::IphlpapiFunction;
using win::MissingFunction;

// netioapi.h of Windows 10 2004; MinGW's headers do not have it yet.
struct DnsInterfaceSettings {
  // The system reads this struct through a raw pointer, so field order and types must stay exactly
  // as they are, including the fields this code leaves zero.
  ULONG Version;
  // Selects which of the fields below the call applies; a field without its bit is ignored.
  ULONG64 Flags;
  PWSTR Domain;
  PWSTR NameServer;
  PWSTR SearchList;
  ULONG RegistrationEnabled;
  ULONG RegisterAdapterName;
  ULONG EnableLLMNR;
  ULONG QueryAdapterName;
  PWSTR ProfileNameServer;
};
constexpr ULONG kDnsInterfaceSettingsVersion1 = 1;
constexpr ULONG64 kDnsSettingIpv6 = 0x0001;
constexpr ULONG64 kDnsSettingNameServer = 0x0002;
using SetInterfaceDnsSettingsCall = DWORD WINAPI(GUID, const DnsInterfaceSettings*);

// Builds the failure for a named call, for example "GetIpInterfaceEntry failed (code 5): " and the
// system's text, with EACCES as the errno value.
SysStatus CallFailed(const char* call, DWORD code) {
  return SysStatus::failure(win::ErrnoFor(code), win::FormatCodeError(std::string(call) + " failed", code));
}

std::string Prefix(const IpAddress& address, int length) {
  return formatIp(address) + "/" + std::to_string(length);
}

// Applies `change` to the interface's row of each family it has (IPv6 may be off on a
// link); ENODEV when it has neither.
SysStatus ChangeInterface(std::uint32_t index, const std::function<void(MIB_IPINTERFACE_ROW&)>& change) {
  // The three functions are looked up before the loop, so a missing one is reported before a row
  // has been changed.
  auto* initialize = IphlpapiFunction<decltype(::InitializeIpInterfaceEntry)>("InitializeIpInterfaceEntry");
  if (initialize == nullptr) return MissingFunction("InitializeIpInterfaceEntry");
  auto* get = IphlpapiFunction<decltype(::GetIpInterfaceEntry)>("GetIpInterfaceEntry");
  if (get == nullptr) return MissingFunction("GetIpInterfaceEntry");
  auto* set = IphlpapiFunction<decltype(::SetIpInterfaceEntry)>("SetIpInterfaceEntry");
  if (set == nullptr) return MissingFunction("SetIpInterfaceEntry");
  bool changed = false;
  // IPv4 goes first. An error on the IPv6 row returns at once and leaves the IPv4 change in place.
  for (const ADDRESS_FAMILY family : {ADDRESS_FAMILY{AF_INET}, ADDRESS_FAMILY{AF_INET6}}) {
    MIB_IPINTERFACE_ROW row;
    initialize(&row);
    row.Family = family;
    row.InterfaceIndex = index;
    // Family and index are the key. The call fills in the rest of the row, so writing it back
    // later keeps the settings that `change` does not touch.
    DWORD code = get(&row);
    // The interface does not have this family, which is normal when IPv6 is off; the other family
    // still gets its turn.
    if (code == ERROR_NOT_FOUND || code == ERROR_FILE_NOT_FOUND) continue;
    if (code != NO_ERROR) return CallFailed("GetIpInterfaceEntry", code);
    change(row);
    // SetIpInterfaceEntry refuses an IPv4 row that carries the site prefix it reads back.
    if (family == AF_INET) row.SitePrefixLength = 0;
    code = set(&row);
    if (code != NO_ERROR) return CallFailed("SetIpInterfaceEntry", code);
    changed = true;
  }
  // Reached with `changed` false only when both families were skipped as not found.
  if (!changed) return SysStatus::failure(ENODEV, "no interface with index " + std::to_string(index));
  return SysStatus::success();
}

std::optional<GUID> InterfaceGuid(std::uint32_t index) {
  NET_LUID luid{};
  GUID guid{};
  // The DNS call wants a GUID, and IP Helper gets there from an index in two steps, by way of the
  // LUID.
  if (ConvertInterfaceIndexToLuid(index, &luid) != NO_ERROR) return std::nullopt;
  if (ConvertInterfaceLuidToGuid(&luid, &guid) != NO_ERROR) return std::nullopt;
  return guid;
}

// Writes both families' name server lists of link `index`. An empty list clears the
// family's servers; a link without IPv6 may refuse that, which is no failure.
SysStatus WriteLinkDns(std::uint32_t index, const win::DnsServerLists& lists) {
  auto* setDns = IphlpapiFunction<SetInterfaceDnsSettingsCall>("SetInterfaceDnsSettings");
  if (setDns == nullptr) return MissingFunction("SetInterfaceDnsSettings");
  const std::optional<GUID> guid = InterfaceGuid(index);
  if (!guid) return SysStatus::failure(ENODEV, "no interface with index " + std::to_string(index));
  // The servers are taken by value because NameServer is a pointer to writable text; the copy
  // lives until setDns has returned.
  auto write = [&](std::wstring servers, ULONG64 familyFlag) {
    DnsInterfaceSettings settings{};
    settings.Version = kDnsInterfaceSettingsVersion1;
    // One call writes one family: the flags are 0x0002 for IPv4 and 0x0002 | 0x0001 = 0x0003 for
    // IPv6.
    settings.Flags = kDnsSettingNameServer | familyFlag;
    // Points at terminated text even when the list is empty, so the call receives an empty string
    // rather than null, and that clears the servers.
    settings.NameServer = servers.data();
    return setDns(*guid, &settings);
  };
  // An IPv4 failure ends here with IPv6 not yet attempted.
  const DWORD v4 = write(lists.ipv4, 0);
  if (v4 != NO_ERROR) return CallFailed("SetInterfaceDnsSettings (IPv4)", v4);
  const DWORD v6 = write(lists.ipv6, kDnsSettingIpv6);
  // An IPv6 error counts only if there were servers to set; failing to clear a family the link may
  // not have is ignored.
  if (v6 != NO_ERROR && !lists.ipv6.empty()) return CallFailed("SetInterfaceDnsSettings (IPv6)", v6);
  return SysStatus::success();
}

}  // namespace

LinkList WindowsNetworkConfig::listLinks() {
  LinkList result;
  const win::QueryBuffer list = win::ReadAdapterList();
  // No adapters at all is an empty list, not an error.
  if (list.code == ERROR_NO_DATA) return result;
  if (list.code != ERROR_SUCCESS) {
    result.status = CallFailed("GetAdaptersAddresses", list.code);
    return result;
  }
  for (const IP_ADAPTER_ADDRESSES* adapter = win::FirstAdapter(list); adapter != nullptr;
       adapter = adapter->Next) {
    MIB_IF_ROW2 row{};
    row.InterfaceLuid = adapter->Luid;
    // Stays empty when the interface row cannot be read, so LinkFromAdapter can tell "unknown"
    // from "not hardware".
    std::optional<bool> hardware;
    if (GetIfEntry2(&row) == NO_ERROR) hardware = row.InterfaceAndOperStatusFlags.HardwareInterface != 0;
    result.links.push_back(win::LinkFromAdapter(*adapter, hardware));
  }
  return result;
}

RouteList WindowsNetworkConfig::listRoutes(IpFamily family) {
  RouteList result;
  PMIB_IPFORWARD_TABLE2 table = nullptr;
  const DWORD code = GetIpForwardTable2(family == IpFamily::V4 ? AF_INET : AF_INET6, &table);
  // A system without routes of this family gives an empty list and no failure.
  if (code == ERROR_NOT_FOUND) return result;
  if (code != NO_ERROR) {
    result.status = CallFailed("GetIpForwardTable2", code);
    return result;
  }
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    // Rows for which RouteFromRow has no Route are left out, so the result can be shorter than the
    // table.
    if (std::optional<Route> route = win::RouteFromRow(table->Table[i], family))
      result.routes.push_back(*route);
  }
  // The system allocated the table, and it must be released with FreeMibTable. The returns above
  // happen when the call delivered no table.
  FreeMibTable(table);
  return result;
}

std::optional<std::uint32_t> WindowsNetworkConfig::interfaceMetric(std::uint32_t index) {
  auto* initialize = IphlpapiFunction<decltype(::InitializeIpInterfaceEntry)>("InitializeIpInterfaceEntry");
  auto* get = IphlpapiFunction<decltype(::GetIpInterfaceEntry)>("GetIpInterfaceEntry");
  // The return type has no room for a reason, so a missing function looks the same to the caller
  // as an unknown interface.
  if (initialize == nullptr || get == nullptr) return std::nullopt;
  // IPv4's metric; the IPv6 one for a link without IPv4.
  for (const ADDRESS_FAMILY family : {ADDRESS_FAMILY{AF_INET}, ADDRESS_FAMILY{AF_INET6}}) {
    MIB_IPINTERFACE_ROW row;
    initialize(&row);
    row.Family = family;
    row.InterfaceIndex = index;
    // Any failure moves on to the next family, not just "not found".
    if (get(&row) == NO_ERROR) return row.Metric;
  }
  return std::nullopt;
}

SysStatus WindowsNetworkConfig::setInterfaceMetric(std::uint32_t index, std::uint32_t metric) {
  return ChangeInterface(index, [metric](MIB_IPINTERFACE_ROW& row) {
    // Automatic mode has to go off together with the new value, or Windows would go on computing
    // the metric itself. With metric 5, both the IPv4 and the IPv6 row end up at 5.
    row.UseAutomaticMetric = FALSE;
    row.Metric = metric;
  });
}

SysStatus WindowsNetworkConfig::resetInterfaceMetric(std::uint32_t index) {
  // Metric needs no value here, since Windows computes it once automatic mode is on. A metric set
  // by hand before setInterfaceMetric is not brought back.
  return ChangeInterface(index, [](MIB_IPINTERFACE_ROW& row) { row.UseAutomaticMetric = TRUE; });
}

SysStatus WindowsNetworkConfig::addAddress(std::uint32_t index, const LinkAddress& address) {
  // The permitted length depends on the address family, so it is checked before a row is built
  // from it.
  if (!win::ValidPrefixLength(address.address.family, address.prefixLength))
    return SysStatus::failure(EINVAL, "invalid prefix length " + std::to_string(address.prefixLength));
  auto* initialize = IphlpapiFunction<decltype(::InitializeUnicastIpAddressEntry)>("InitializeUnicastIpAddressEntry");
  if (initialize == nullptr) return MissingFunction("InitializeUnicastIpAddressEntry");
  auto* create = IphlpapiFunction<decltype(::CreateUnicastIpAddressEntry)>("CreateUnicastIpAddressEntry");
  if (create == nullptr) return MissingFunction("CreateUnicastIpAddressEntry");
  MIB_UNICASTIPADDRESS_ROW row;
  // Must come before FillUnicastRow: initializing afterwards would overwrite the filled fields
  // with defaults.
  initialize(&row);
  win::FillUnicastRow(index, address, row);
  const DWORD code = create(&row);
  // An address that is already there (ERROR_OBJECT_ALREADY_EXISTS) comes out as EEXIST, which
  // callers can tell apart from other failures. The joined message text is a temporary that lives
  // until CallFailed has copied it.
  if (code != NO_ERROR)
    return CallFailed(("CreateUnicastIpAddressEntry(" + Prefix(address.address, address.prefixLength) + ")").c_str(), code);
  return SysStatus::success();
}

SysStatus WindowsNetworkConfig::deleteAddress(std::uint32_t index, const LinkAddress& address) {
  if (!win::ValidPrefixLength(address.address.family, address.prefixLength))
    return SysStatus::failure(EINVAL, "invalid prefix length " + std::to_string(address.prefixLength));
  auto* initialize = IphlpapiFunction<decltype(::InitializeUnicastIpAddressEntry)>("InitializeUnicastIpAddressEntry");
  if (initialize == nullptr) return MissingFunction("InitializeUnicastIpAddressEntry");
  auto* remove = IphlpapiFunction<decltype(::DeleteUnicastIpAddressEntry)>("DeleteUnicastIpAddressEntry");
  if (remove == nullptr) return MissingFunction("DeleteUnicastIpAddressEntry");
  MIB_UNICASTIPADDRESS_ROW row;
  initialize(&row);
  // Builds the row just as addAddress does, so the same index and LinkAddress name the same entry.
  win::FillUnicastRow(index, address, row);
  const DWORD code = remove(&row);
  // ERROR_NOT_FOUND becomes ENOENT, so a caller can recognize an address that was already gone.
  if (code != NO_ERROR)
    return CallFailed(("DeleteUnicastIpAddressEntry(" + Prefix(address.address, address.prefixLength) + ")").c_str(), code);
  return SysStatus::success();
}

SysStatus WindowsNetworkConfig::addRoute(const Route& route) {
  // Checked before anything else, so an unreachable route gets this answer even if its prefix
  // length is invalid.
  if (route.unreachable)
    return SysStatus::failure(ENOSYS, "Windows has no unreachable routes: " +
                                          Prefix(route.destination, route.prefixLength) + " not added");
  if (!win::ValidPrefixLength(route.destination.family, route.prefixLength))
    return SysStatus::failure(EINVAL, "invalid prefix length " + std::to_string(route.prefixLength));
  auto* initialize = IphlpapiFunction<decltype(::InitializeIpForwardEntry)>("InitializeIpForwardEntry");
  if (initialize == nullptr) return MissingFunction("InitializeIpForwardEntry");
  auto* create = IphlpapiFunction<decltype(::CreateIpForwardEntry2)>("CreateIpForwardEntry2");
  if (create == nullptr) return MissingFunction("CreateIpForwardEntry2");
  MIB_IPFORWARD_ROW2 row;
  initialize(&row);
  // Fills in over the defaults from the initialize call, so the two must keep this order.
  win::FillForwardRow(route, row);
  const DWORD code = create(&row);
  if (code != NO_ERROR)
    return CallFailed(("CreateIpForwardEntry2(" + Prefix(route.destination, route.prefixLength) + ")").c_str(), code);
  return SysStatus::success();
}

SysStatus WindowsNetworkConfig::deleteRoute(const Route& route) {
  // ENOENT here where addRoute says ENOSYS: such a route can never have been added, so deleting it
  // means deleting something absent.
  if (route.unreachable)
    return SysStatus::failure(ENOENT, "Windows has no unreachable routes: " +
                                          Prefix(route.destination, route.prefixLength) + " is not there");
  if (!win::ValidPrefixLength(route.destination.family, route.prefixLength))
    return SysStatus::failure(EINVAL, "invalid prefix length " + std::to_string(route.prefixLength));
  auto* initialize = IphlpapiFunction<decltype(::InitializeIpForwardEntry)>("InitializeIpForwardEntry");
  if (initialize == nullptr) return MissingFunction("InitializeIpForwardEntry");
  auto* remove = IphlpapiFunction<decltype(::DeleteIpForwardEntry2)>("DeleteIpForwardEntry2");
  if (remove == nullptr) return MissingFunction("DeleteIpForwardEntry2");
  MIB_IPFORWARD_ROW2 row;
  initialize(&row);
  win::FillForwardRow(route, row);
  const DWORD code = remove(&row);
  if (code != NO_ERROR)
    return CallFailed(("DeleteIpForwardEntry2(" + Prefix(route.destination, route.prefixLength) + ")").c_str(), code);
  return SysStatus::success();
}

SysStatus WindowsNetworkConfig::setLinkDns(std::uint32_t index, const std::vector<std::string>& servers) {
  const win::DnsServerLists lists = win::SplitDnsServers(servers);
  // A list that SplitDnsServers rejects is returned before anything is written, so the link keeps
  // its present servers.
  if (!lists.status.ok()) return lists.status;
  return WriteLinkDns(index, lists);
}

// Default lists are empty, so both families are cleared. Servers configured before setLinkDns are
// not put back.
SysStatus WindowsNetworkConfig::revertLinkDns(std::uint32_t index) { return WriteLinkDns(index, {}); }

SysStatus WindowsNetworkConfig::restoreLeftoverDns() { return SysStatus::success(); }

}  // namespace korvanta
