#pragma once
// The complete Xray core configuration the app hands to the host, and the TUN options
// that go with a start request. Pure functions: values in, JSON out.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/core/json.h"
#include "app/base/vpn/tunnel_spec.h"

namespace korvanta::app {

// Tags and local ports shared with the host and the statistics reader.
namespace XrayTags {
inline constexpr std::string_view kTunIn = "tun-in";
inline constexpr std::string_view kSocksIn = "socks-in";
inline constexpr std::string_view kHttpIn = "http-in";
inline constexpr std::string_view kApi = "api";
inline constexpr std::string_view kProxy = "proxy";
inline constexpr std::string_view kDirect = "direct";
inline constexpr std::string_view kDnsOut = "dnsOut";
}  // namespace XrayTags

namespace XrayPorts {
inline constexpr int kSocks = 10808;
inline constexpr int kHttp = 10809;
inline constexpr int kStatsApi = 10085;
}  // namespace XrayPorts

// The DNS setting split at ",", pieces trimmed, empty pieces dropped, order kept.
std::vector<std::string> parseDnsServers(std::string_view text);

// The TUN options merged into the start request: adapterName, ipv4Address, ipv4Prefix,
// ipv6Address, ipv6Prefix, mtu, inboundTag "tun-in", dns (the setting as typed).
Json buildTunnelOptions(const TunnelSpec& spec, std::string_view dnsText);

// The full configuration (log, dns, inbounds, outbounds, routing, policy, stats, api) as
// JSON text indented by two spaces. `bypassIps` none routes ["geoip:private"] direct, an
// empty list nothing; `bypassDomains` (e.g. "geosite:cn") go direct too. Without
// `tunInbound` the core serves the local SOCKS/HTTP inbounds only and `spec` is unused.
std::string wrapXrayConfig(const std::optional<std::vector<std::string>>& bypassIps,
                           std::string_view dnsText, const Json& outbound,
                           const TunnelSpec& spec,
                           const std::vector<std::string>& bypassDomains = {},
                           bool tunInbound = true);

// The tray's minimal configuration (log, outbounds, dns) as compact JSON text.
std::string buildTrayXrayConfig(const Json& outbound, bool bypassLan, std::string_view dnsText);

}  // namespace korvanta::app
