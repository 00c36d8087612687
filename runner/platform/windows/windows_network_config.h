#pragma once

// The network configuration through IP Helper: adapters, the forward table, per-interface
// metrics, unicast addresses, routes and per-interface DNS. Calls that Windows 10 has but
// an older system or Wine may lack are looked up at run time and answer ENOSYS, naming the
// call, where missing.
//
// Route::metric is the route row's own Metric. Windows ranks routes by that plus the
// interface metric (interfaceMetric), so a route added with metric 0 on a link whose
// metric was set low wins over the uplink's default.
//
// Windows has no route that refuses traffic: an unreachable Route is refused with ENOSYS
// rather than imitated by a route to some other link. Per-interface DNS lives with the
// adapter and goes with it, so nothing is left to restore after a crash.

#include "runner/platform/network_config.h"

namespace korvanta {

class WindowsNetworkConfig final : public NetworkConfig {
 public:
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
};

}  // namespace korvanta
