#pragma once

// Keeps OpenVPN's own packets out of the tunnel: once the tunnel's default route is in
// place, the way to the VPN server would lead into the tunnel itself. A host route to
// each server address through the physical gateway (the link that carries the default
// route outside the tunnel) is added before that and removed when the connection ends.
// Only IPv4: the tunnel takes no IPv6 default route.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/platform/network_config.h"

namespace korvanta {

// The IPv4 default route the server traffic must keep using: among the default routes
// not on `tunnelName`, those of the detected physical outbound interface when it has
// any, and of them the one with the lowest metric. Absent when there is none.
std::optional<Route> PhysicalDefaultRoute(NetworkConfig& network, const std::string& tunnelName);

class OpenVpnServerRoute {
 public:
  using LogCallback = std::function<void(const std::string&)>;

  explicit OpenVpnServerRoute(NetworkConfig& network) : network_(network) {}
  ~OpenVpnServerRoute() { Remove(); }
  OpenVpnServerRoute(const OpenVpnServerRoute&) = delete;
  OpenVpnServerRoute& operator=(const OpenVpnServerRoute&) = delete;

  // Adds a /32 route for each IPv4 address of `servers` that no narrower route outside
  // the tunnel already covers. Every decision goes to `log`. Failures are not fatal:
  // the connection may still work (OpenVPN adds such a route itself when the server
  // redirects the default gateway).
  void Install(const std::vector<IpAddress>& servers, const std::string& tunnelName,
               const LogCallback& log);
  // Removes the routes Install added; safe at any time.
  void Remove();

  const std::vector<Route>& routes() const { return added_; }

 private:
  NetworkConfig& network_;
  std::vector<Route> added_;
};

}  // namespace korvanta
