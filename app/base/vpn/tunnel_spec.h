#pragma once
// The TUN adapter a connection asks the core to create.
#include <optional>
#include <string>
#include <vector>

#include "app/base/core/json.h"

namespace korvanta::app {

struct TunnelSpec {
  static constexpr int kMinMtu = 1280;
  static constexpr int kMaxMtu = 1440;

  std::string name = "korvanta";
  int mtu = kMaxMtu;
  std::string ipv4Address = "172.19.0.1";
  int ipv4Prefix = 30;
  std::string ipv6Address = "fd00:1234::1";
  int ipv6Prefix = 64;
  // Physical adapter the core binds its own sockets to; none or empty lets it detect one.
  std::optional<std::string> autoOutboundsInterface;

  // The MTU as the adapter gets it, always within kMinMtu..kMaxMtu.
  int clampedMtu() const;

  // Settings of the core's tun inbound, keys in order: name, mtu (one integer), gateway
  // (IPv4 and IPv6 "address/prefix"), dns, autoOutboundsInterface ("auto" when none).
  Json toInboundSettings(const std::vector<std::string>& dnsServers) const;
};

}  // namespace korvanta::app
