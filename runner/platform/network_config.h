#pragma once

// The host's view of the machine's network configuration: links, their addresses,
// routes, per-link metric and DNS. The Linux layer speaks netlink (and systemd-resolved,
// or a resolv.conf it backs up); the fake keeps everything in memory for unit tests.
// Calls are synchronous and may be made from any one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/platform/ip_address.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

struct LinkAddress {
  IpAddress address;
  int prefixLength = 0;
};

struct NetLink {
  std::uint32_t index = 0;
  std::string name;          // the interface name ("eth0", "korvanta")
  std::string description;   // alias, else the link kind ("veth", "tun", "wireguard"), may be empty
  bool up = false;           // operationally up (or unknown-but-running, as tun devices report)
  bool hasDevice = false;    // backed by a hardware device (/sys/class/net/IF/device on Linux)
  std::vector<LinkAddress> addresses;
};

struct Route {
  IpFamily family = IpFamily::V4;
  IpAddress destination;     // network address
  int prefixLength = 0;      // 0 = a default route
  std::optional<IpAddress> gateway;  // absent for a route straight onto the link
  std::uint32_t interfaceIndex = 0;
  std::uint32_t metric = 0;  // route priority; lower wins
  // Refused at once (the sender gets "network unreachable") instead of sent anywhere; it
  // has no link or gateway. Such routes are not listed by listRoutes.
  bool unreachable = false;

  bool isDefault() const { return prefixLength == 0; }
  friend bool operator==(const Route&, const Route&) = default;
};

struct LinkList {
  SysStatus status;
  std::vector<NetLink> links;  // in the system's order
};

struct RouteList {
  SysStatus status;
  std::vector<Route> routes;
};

class NetworkConfig {
 public:
  virtual ~NetworkConfig() = default;

  virtual LinkList listLinks() = 0;
  virtual RouteList listRoutes(IpFamily family) = 0;

  // The metric that ranks a link's routes: on Linux the priority its routes are added
  // with (and, for a link this layer did not configure, the lowest priority among its
  // default routes). Absent when it cannot be read.
  virtual std::optional<std::uint32_t> interfaceMetric(std::uint32_t index) = 0;
  virtual SysStatus setInterfaceMetric(std::uint32_t index, std::uint32_t metric) = 0;
  // Back to the system's own choice of metric.
  virtual SysStatus resetInterfaceMetric(std::uint32_t index) = 0;

  // EEXIST when the address is already there.
  virtual SysStatus addAddress(std::uint32_t index, const LinkAddress& address) = 0;
  virtual SysStatus deleteAddress(std::uint32_t index, const LinkAddress& address) = 0;

  // EEXIST when an equal route is already there.
  virtual SysStatus addRoute(const Route& route) = 0;
  virtual SysStatus deleteRoute(const Route& route) = 0;

  // Points the link's name resolution at `servers` (addresses in text form, in order).
  // Where the system has no per-link DNS the layer switches the machine's resolver
  // configuration and keeps a backup until revertLinkDns.
  virtual SysStatus setLinkDns(std::uint32_t index, const std::vector<std::string>& servers) = 0;
  virtual SysStatus revertLinkDns(std::uint32_t index) = 0;
  // Puts back a resolver configuration that a run which ended without reverting left
  // switched (its backup is kept on disk). Called once at start-up.
  virtual SysStatus restoreLeftoverDns() = 0;
};

}  // namespace korvanta
