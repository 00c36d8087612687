/*
 * Chooses and keeps the host routes that hold VPN server traffic on a physical link. Install
 * clears its earlier routes, reads the links and the IPv4 table once for its own checks, and has
 * PhysicalDefaultRoute pick the gateway and link to copy. Each route the system accepts goes into
 * added_, which is what Remove later deletes.
 */
#include "runner/vpn/openvpn_server_route.h"

#include <cerrno>

#include "runner/net/outbound_interface.h"

namespace korvanta {

namespace {

std::optional<std::uint32_t> linkIndex(const LinkList& links, const std::string& name) {
  for (const NetLink& link : links.links) {
    // An empty name matches no link, so it ends as an absent index rather than a chance hit.
    if (!name.empty() && link.name == name) return link.index;
  }
  return std::nullopt;
}

std::string linkName(const LinkList& links, std::uint32_t index) {
  for (const NetLink& link : links.links) {
    if (link.index == index) return link.name;
  }
  // An index missing from the list is shown as its number, so log lines still identify the link.
  return std::to_string(index);
}

bool covers(const Route& route, const IpAddress& address) {
  return route.family == IpFamily::V4 && InSubnet(address, route.destination, route.prefixLength);
}

std::string describe(const Route& route, const LinkList& links) {
  std::string text = formatIp(route.destination) + "/" + std::to_string(route.prefixLength);
  if (route.gateway) text += " via " + formatIp(*route.gateway);
  return text + " dev " + linkName(links, route.interfaceIndex);
}

}  // namespace

std::optional<Route> PhysicalDefaultRoute(NetworkConfig& network, const std::string& tunnelName) {
  const LinkList links = network.listLinks();
  const RouteList table = network.listRoutes(IpFamily::V4);
  if (!links.status.ok() || !table.status.ok()) return std::nullopt;
  const std::optional<std::uint32_t> tunnel = linkIndex(links, tunnelName);
  const std::optional<std::uint32_t> outbound = linkIndex(links, DetectOutboundInterface(network));

  std::optional<Route> best;
  bool bestOnOutbound = false;
  for (const Route& route : table.routes) {
    if (!route.isDefault() || route.family != IpFamily::V4) continue;
    if (tunnel && route.interfaceIndex == *tunnel) continue;
    const bool onOutbound = outbound && route.interfaceIndex == *outbound;
    // The outbound link outranks the metric, which only decides between equals. With metric 100
    // elsewhere, then 600 on the outbound link, then 50 elsewhere, the 600 route wins; on a tie
    // the earlier route stays.
    if (!best || (onOutbound && !bestOnOutbound) ||
        (onOutbound == bestOnOutbound && route.metric < best->metric)) {
      best = route;
      bestOnOutbound = onOutbound;
    }
  }
  return best;
}

void OpenVpnServerRoute::Install(const std::vector<IpAddress>& servers,
                                 const std::string& tunnelName, const LogCallback& log) {
  // Must come before the table is read: a host route left from an earlier call would count as a
  // narrower route below and keep its old gateway.
  Remove();
  const LinkList links = network_.listLinks();
  const RouteList table = network_.listRoutes(IpFamily::V4);
  const std::optional<std::uint32_t> tunnel = linkIndex(links, tunnelName);
  const std::optional<Route> physical = PhysicalDefaultRoute(network_, tunnelName);

  for (const IpAddress& server : servers) {
    if (server.family != IpFamily::V4) continue;
    const std::string address = formatIp(server);
    const Route* narrower = nullptr;
    for (const Route& route : table.routes) {
      if (route.prefixLength > 0 && !(tunnel && route.interfaceIndex == *tunnel) &&
          covers(route, server) && (!narrower || route.prefixLength > narrower->prefixLength))
        narrower = &route;
    }
    if (narrower) {
      log("server " + address + " keeps its route " + describe(*narrower, links) +
          "; no host route needed");
      continue;
    }
    if (!physical) {
      log("no default route outside the tunnel; cannot pin the route to server " + address);
      continue;
    }
    Route route;
    route.family = IpFamily::V4;
    route.destination = server;
    route.prefixLength = 32;
    route.gateway = physical->gateway;
    route.interfaceIndex = physical->interfaceIndex;
    route.metric = 0;
    const SysStatus status = network_.addRoute(route);
    if (status.ok()) {
      // Only routes added here are recorded; one that already existed belongs to someone else and
      // must survive Remove.
      added_.push_back(route);
      log("server route " + describe(route, links) + " added");
    } else if (status.code == EEXIST) {
      log("server route " + describe(route, links) + " already present");
    } else {
      log(FormatSysError("adding server route " + describe(route, links) + " failed", status));
    }
  }
}

void OpenVpnServerRoute::Remove() {
  // Results are ignored and the list is emptied, so a repeated call deletes nothing twice.
  for (const Route& route : added_) network_.deleteRoute(route);
  added_.clear();
}

}  // namespace korvanta
