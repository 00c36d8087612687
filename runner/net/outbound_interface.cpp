/*
 * Picks the network link that traffic takes outside a tunnel, by ruling links out until the best
 * one is left. DetectOutboundInterface lists the links, collects the indexes that have an IPv4
 * default route, drops links that are down, nameless, virtual or without a usable address, and
 * compares the interface metrics of the rest. LooksVirtual supplies the text part of the virtual
 * test.
 */
#include "runner/net/outbound_interface.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvanta {

namespace {

// Tunnels, VPNs, hypervisors and other proxy clients, matched as lowercase substrings.
constexpr std::array<std::string_view, 20> kVirtualAdapterKeywords = {
    "tunnel",     "tap",      "tun",      "wintun",    "wireguard", "openvpn",   "vpn",
    "virtual",    "hyper-v",  "vmware",   "virtualbox", "loopback", "pseudo",    "bluetooth",
    "meta",       "flclash",  "clash",    "xray",      "sing-box",  "singbox",
};

// Has an IPv4 address that is not link-local (169.254.x.x).
bool hasUsableIpv4(const NetLink& link) {
  return std::any_of(link.addresses.begin(), link.addresses.end(), [](const LinkAddress& a) {
    return a.address.family == IpFamily::V4 && !a.address.isLinkLocalV4();
  });
}

}  // namespace

bool LooksVirtual(std::string_view name, std::string_view description) {
  std::string text;
  text.reserve(name.size() + 1 + description.size());
  // The space keeps a keyword from forming across the join: "net" and "unit" run together would
  // contain "tun".
  text.append(name).append(" ").append(description);
  // std::tolower is undefined for negative char values, hence the unsigned char parameter.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(kVirtualAdapterKeywords.begin(), kVirtualAdapterKeywords.end(),
                     [&text](std::string_view keyword) {
                       return text.find(keyword) != std::string::npos;
                     });
}

std::string DetectOutboundInterface(NetworkConfig& network) {
  const LinkList links = network.listLinks();
  if (!links.status.ok()) return {};

  std::vector<std::uint32_t> defaultRouteLinks;
  const RouteList table = network.listRoutes(IpFamily::V4);
  // A failed listing leaves the vector empty and so ends in the same empty result as a machine
  // without a default route.
  if (table.status.ok()) {
    for (const Route& route : table.routes) {
      if (route.isDefault() && route.family == IpFamily::V4)
        defaultRouteLinks.push_back(route.interfaceIndex);
    }
  }
  if (defaultRouteLinks.empty()) return {};

  const NetLink* best = nullptr;
  std::uint32_t bestMetric = 0;
  for (const NetLink& link : links.links) {
    if (link.name.empty() || !link.up) continue;
    if (std::find(defaultRouteLinks.begin(), defaultRouteLinks.end(), link.index) ==
        defaultRouteLinks.end())
      continue;
    // A link without a hardware device (veth, bridge, tun, dummy) is virtual whatever
    // its name says.
    if (!link.hasDevice || LooksVirtual(link.name, link.description)) continue;
    if (!hasUsableIpv4(link)) continue;
    // An unknown metric counts as the largest value, so such a link loses to one with a smaller
    // metric but is still taken when it is the only candidate.
    const std::uint32_t metric = network.interfaceMetric(link.index).value_or(0xFFFFFFFFu);
    if (best == nullptr || metric < bestMetric) {
      best = &link;
      bestMetric = metric;
    }
  }
  return best == nullptr ? std::string() : best->name;
}

}  // namespace korvanta
