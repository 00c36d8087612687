#pragma once

// An in-memory NetworkConfig for unit tests: links with their addresses, a routing table
// per family, per-link metrics and DNS servers, errors injected per operation, and a log
// of every call made through the NetworkConfig interface.
//
// Setting the scene (not logged as calls):
//   FakeNetworkConfig net;
//   std::uint32_t eth = net.createLink("eth0", "Intel Ethernet", /*hasDevice=*/true);
//   net.findLink(eth)->addresses.push_back({IpAddress::v4(192, 168, 1, 20), 24});
//   net.insertRoute(FakeNetworkConfig::defaultRouteV4(eth, IpAddress::v4(192, 168, 1, 1), 100));
//   net.setMetricUnreadable(eth);
//
// Injecting errors (checked before anything changes; the failing call is still logged):
//   net.failNext(FakeNetworkConfig::Operation::AddAddress, SysStatus::fromErrno(EPERM));
//   net.failAlways(FakeNetworkConfig::Operation::SetLinkDns, SysStatus::fromErrno(ENOENT));
// failNext queues one failure per call, in order; a queued failure is used before a
// persistent one. For listLinks/listRoutes the failure is the list's status (with no
// entries); for interfaceMetric any failure means "unreadable".
//
// Checking what happened:
//   net.operations()  -> {Operation::ListLinks, Operation::SetInterfaceMetric, ...}
//   net.callTexts()   -> {"listLinks", "setInterfaceMetric 3 0",
//                         "addAddress 3 10.8.0.2/24",
//                         "addRoute 0.0.0.0/0 via 10.8.0.1 dev 3 metric 0",
//                         "setLinkDns 3 1.1.1.1,8.8.8.8", ...}
//   net.routes(IpFamily::V4), net.findLink(i)->addresses, net.linkDns(i), net.configuredMetric(i)
//
// Behaviour follows the Linux kernel where it matters to callers:
//   - an unknown link index gives ENODEV (address, route, metric and DNS calls);
//   - addAddress: the same address with the same prefix already on the link gives EEXIST;
//     deleteAddress of an address that is not there gives EADDRNOTAVAIL;
//   - addRoute: an equal route already in the table gives EEXIST; a gateway outside every
//     prefix of the link's addresses of its family gives ENETUNREACH (routes through a
//     gateway need the on-link prefix first); deleteRoute of a missing route gives ESRCH;
//   - interfaceMetric: the metric set by setInterfaceMetric/setMetric, else the lowest
//     metric of the link's IPv4 default routes, else absent; absent for an unknown link or
//     one marked unreadable;
//   - an unreachable route has no link or gateway (EINVAL otherwise); routes() shows it,
//     listRoutes does not;
//   - revertLinkDns and restoreLeftoverDns succeed also when there is nothing to undo.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runner/platform/network_config.h"

namespace korvanta {

class FakeNetworkConfig : public NetworkConfig {
 public:
  enum class Operation {
    ListLinks,
    ListRoutes,
    InterfaceMetric,
    SetInterfaceMetric,
    ResetInterfaceMetric,
    AddAddress,
    DeleteAddress,
    AddRoute,
    DeleteRoute,
    SetLinkDns,
    RevertLinkDns,
    RestoreLeftoverDns,
  };

  struct Call {
    Operation operation;
    std::string text;  // the call and its arguments, see the examples above
    SysStatus result;  // what the call answered (for lists: their status)
  };

  // ---- the scene -------------------------------------------------------------------

  // Adds `link`; an index of 0 takes the next free index (counting from 1). Returns the
  // link's index.
  std::uint32_t createLink(NetLink link);
  // An up link without addresses.
  std::uint32_t createLink(const std::string& name, const std::string& description = {},
                           bool hasDevice = false);
  // Removes the link with its routes, metric and DNS (a tunnel device that went away).
  void removeLink(std::uint32_t index);
  // nullptr when there is no such link. The pointer stays valid until the next
  // createLink/removeLink.
  NetLink* findLink(std::uint32_t index);
  const NetLink* findLink(std::uint32_t index) const;
  NetLink* findLink(std::string_view name);

  // Puts a route into the table without any checks.
  void insertRoute(const Route& route);
  static Route defaultRouteV4(std::uint32_t index, std::optional<IpAddress> gateway,
                              std::uint32_t metric = 0);
  static Route defaultRouteV6(std::uint32_t index, std::optional<IpAddress> gateway,
                              std::uint32_t metric = 0);

  // The metric interfaceMetric() reports for the link (as if set by setInterfaceMetric).
  void setMetric(std::uint32_t index, std::uint32_t metric);
  // interfaceMetric() of this link answers "absent".
  void setMetricUnreadable(std::uint32_t index, bool unreadable = true);

  // ---- failures --------------------------------------------------------------------

  void failNext(Operation operation, SysStatus status);
  void failAlways(Operation operation, SysStatus status);
  void clearFailures();

  // ---- what happened ---------------------------------------------------------------

  const std::vector<Call>& calls() const { return calls_; }
  std::vector<Operation> operations() const;
  std::vector<std::string> callTexts() const;
  void clearCalls() { calls_.clear(); }

  std::vector<Route> routes(IpFamily family) const;
  // Servers set by setLinkDns and not reverted; absent when none are set.
  std::optional<std::vector<std::string>> linkDns(std::uint32_t index) const;
  // The metric set by setInterfaceMetric/setMetric and not reset.
  std::optional<std::uint32_t> configuredMetric(std::uint32_t index) const;

  // "0.0.0.0/0 via 10.8.0.1 dev 3 metric 0", or without " via …" for an on-link route.
  static std::string describe(const Route& route);

  // ---- NetworkConfig ---------------------------------------------------------------

  LinkList listLinks() override;
  RouteList listRoutes(IpFamily family) override;
  std::optional<std::uint32_t> interfaceMetric(std::uint32_t index) override;
  SysStatus setInterfaceMetric(std::uint32_t index, std::uint32_t metric) override;
  SysStatus resetInterfaceMetric(std::uint32_t index) override;
  SysStatus addAddress(std::uint32_t index, const LinkAddress& address) override;
  SysStatus deleteAddress(std::uint32_t index, const LinkAddress& address) override;
  SysStatus addRoute(const Route& route) override;
  SysStatus deleteRoute(const Route& route) override;
  SysStatus setLinkDns(std::uint32_t index, const std::vector<std::string>& servers) override;
  SysStatus revertLinkDns(std::uint32_t index) override;
  SysStatus restoreLeftoverDns() override;

 private:
  // The injected failure for this call, if any (consumes a queued one).
  std::optional<SysStatus> takeFailure(Operation operation);
  SysStatus record(Operation operation, std::string text, SysStatus result);
  bool gatewayIsOnLink(const NetLink& link, const IpAddress& gateway) const;

  std::vector<NetLink> links_;
  std::vector<Route> routes_;
  std::map<std::uint32_t, std::uint32_t> metrics_;
  std::set<std::uint32_t> unreadableMetrics_;
  std::map<std::uint32_t, std::vector<std::string>> dns_;
  std::map<Operation, std::deque<SysStatus>> nextFailures_;
  std::map<Operation, SysStatus> persistentFailures_;
  std::vector<Call> calls_;
};

}  // namespace korvanta
