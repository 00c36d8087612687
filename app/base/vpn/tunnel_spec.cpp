#include "app/base/vpn/tunnel_spec.h"

#include <algorithm>

namespace korvanta::app {

int TunnelSpec::clampedMtu() const { return std::clamp(mtu, kMinMtu, kMaxMtu); }

Json TunnelSpec::toInboundSettings(const std::vector<std::string>& dnsServers) const {
  const bool hasInterface = autoOutboundsInterface && !autoOutboundsInterface->empty();
  return Json{
      {"name", name},
      // The core takes one unsigned integer here; a list rejects the whole configuration.
      {"mtu", clampedMtu()},
      {"gateway", Json::array({ipv4Address + "/" + std::to_string(ipv4Prefix),
                               ipv6Address + "/" + std::to_string(ipv6Prefix)})},
      {"dns", dnsServers},
      {"autoOutboundsInterface", hasInterface ? *autoOutboundsInterface : std::string("auto")}};
}

}  // namespace korvanta::app
