/*
 * Assembles core configurations as JSON from the node's outbound, the TUN settings and the bypass
 * lists. wrapXrayConfig joins the sections built by the local helpers, which refer to each other
 * by the XrayTags constants, so a tag changed in one section must change in the others.
 * buildTrayXrayConfig makes a much smaller document without those helpers. parseDnsServers turns
 * the typed DNS setting into a list for both.
 */
#include "app/base/vpn/xray_config.h"

#include "app/base/protocols/link_text.h"

namespace korvanta::app {
namespace {

using link_text::trim;

// Lets the core recover the domain name from the traffic itself, so that domain rules can match
// connections that arrive with just an IP address.
Json sniffing() {
  return Json{{"enabled", true}, {"destOverride", Json::array({"http", "tls", "quic"})}};
}

// `tunnel` none: the local inbounds only (a proxy-only run opens no device).
Json inbounds(const TunnelSpec* tunnel, std::string_view dnsText) {
  Json list = Json::array();
  // The tun inbound is the sole user of dnsText here, so the DNS setting has no effect on a
  // proxy-only run.
  if (tunnel)
    list.push_back(Json{{"tag", XrayTags::kTunIn},
                        {"protocol", "tun"},
                        {"settings", tunnel->toInboundSettings(parseDnsServers(dnsText))},
                        {"sniffing", sniffing()}});
  for (Json local : Json::array({
      Json{{"tag", XrayTags::kSocksIn},
           {"protocol", "socks"},
           {"listen", "127.0.0.1"},
           {"port", XrayPorts::kSocks},
           {"settings", Json{{"auth", "noauth"}, {"udp", true}}},
           {"sniffing", sniffing()}},
      Json{{"tag", XrayTags::kHttpIn},
           {"protocol", "http"},
           {"listen", "127.0.0.1"},
           {"port", XrayPorts::kHttp},
           {"settings", Json{{"allowTransparent", false}}},
           {"sniffing", sniffing()}},
      Json{{"listen", "127.0.0.1"},
           {"port", XrayPorts::kStatsApi},
           {"protocol", "dokodemo-door"},
           {"settings", Json{{"address", "127.0.0.1"}}},
           {"tag", XrayTags::kApi}},
  }))
    list.push_back(std::move(local));
  return list;
}

// The core sends traffic that matches no rule to the first outbound, so the node must stay first.
// It is inserted unchanged: its own tag has to be XrayTags::kProxy already for the last routing
// rule to find it.
Json outbounds(const Json& outbound) {
  return Json::array({
      outbound,
      Json{{"tag", XrayTags::kDirect}, {"protocol", "freedom"}, {"settings", Json::object()}},
      Json{{"tag", XrayTags::kDnsOut},
           {"protocol", "dns"},
           {"settings",
            Json{{"rules", Json::array({Json{{"action", "hijack"}, {"qType", "1,28"}}})}}}},
  });
}

// The core tries rules from the top and takes the first match, so their order is part of the
// behaviour. The api rule comes first so that no bypass rule can catch the statistics query, which
// goes to 127.0.0.1.
Json routing(const std::optional<std::vector<std::string>>& bypassIps,
             const std::vector<std::string>& bypassDomains, bool tunnel) {
  const Json bypass = bypassIps ? Json(*bypassIps) : Json::array({"geoip:private"});
  // The core serves the statistics API as an outbound tagged "api"; routed anywhere else
  // the query loops back into the dokodemo port.
  Json rules = Json::array({Json{{"type", "field"},
                                 {"inboundTag", Json::array({XrayTags::kApi})},
                                 {"outboundTag", XrayTags::kApi}}});
  // The core refuses a rule with an empty list.
  if (!bypass.empty())
    rules.push_back(Json{{"type", "field"}, {"ip", bypass}, {"outboundTag", XrayTags::kDirect}});
  // Skipped when empty for the same reason as the IP rule above.
  if (!bypassDomains.empty())
    rules.push_back(
        Json{{"type", "field"}, {"domain", bypassDomains}, {"outboundTag", XrayTags::kDirect}});
  // The device's DNS queries are answered by the core; without a device there are none.
  if (tunnel)
    rules.push_back(Json{{"type", "field"},
                         {"inboundTag", Json::array({XrayTags::kTunIn})},
                         {"port", 53},
                         {"outboundTag", XrayTags::kDnsOut}});
  rules.push_back(Json{{"type", "field"},
                       {"inboundTag", Json::array({XrayTags::kDnsOut})},
                       {"port", 443},
                       {"outboundTag", XrayTags::kProxy}});
  return Json{{"domainStrategy", "IPIfNonMatch"}, {"rules", rules}};
}

// Traffic counters need these system flags together with the "stats" object and the StatsService
// entry that wrapXrayConfig adds. Without the flags the service would have no inbound or outbound
// totals to report.
Json policy() {
  return Json{{"levels",
               Json{{"0", Json{{"handshake", 4},
                               {"connIdle", 300},
                               {"uplinkOnly", 2},
                               {"downlinkOnly", 5}}}}},
              {"system", Json{{"statsInboundUplink", true},
                              {"statsInboundDownlink", true},
                              {"statsOutboundUplink", true},
                              {"statsOutboundDownlink", true}}}};
}

}  // namespace

std::vector<std::string> parseDnsServers(std::string_view text) {
  std::vector<std::string> servers;
  while (true) {
    const auto comma = text.find(',');
    const std::string_view piece = trim(text.substr(0, comma));
    if (!piece.empty()) servers.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return servers;
}

// Has to describe the same adapter as the tun inbound, so it takes the clamped MTU (1500 becomes
// 1440) and the same inbound tag. The DNS value differs in form: here it is the raw text, there
// the parsed list.
Json buildTunnelOptions(const TunnelSpec& spec, std::string_view dnsText) {
  return Json{{"adapterName", spec.name},
              {"ipv4Address", spec.ipv4Address},
              {"ipv4Prefix", spec.ipv4Prefix},
              {"ipv6Address", spec.ipv6Address},
              {"ipv6Prefix", spec.ipv6Prefix},
              {"mtu", spec.clampedMtu()},
              {"inboundTag", XrayTags::kTunIn},
              {"dns", dnsText}};
}

// tunInbound steers both the tun inbound and the routing rule for its DNS queries, so the two
// appear or vanish together. The servers in the "dns" section are fixed and do not come from
// dnsText.
std::string wrapXrayConfig(const std::optional<std::vector<std::string>>& bypassIps,
                           std::string_view dnsText, const Json& outbound,
                           const TunnelSpec& spec,
                           const std::vector<std::string>& bypassDomains, bool tunInbound) {
  const Json config{
      {"log", Json{{"loglevel", "warning"}}},
      {"dns", Json{{"servers", Json::array({"https://1.1.1.1/dns-query",
                                            "https://8.8.8.8/dns-query"})},
                   {"queryStrategy", "UseIP"}}},
      {"inbounds", inbounds(tunInbound ? &spec : nullptr, dnsText)},
      {"outbounds", outbounds(outbound)},
      {"routing", routing(bypassIps, bypassDomains, tunInbound)},
      {"policy", policy()},
      {"stats", Json::object()},
      {"api", Json{{"tag", XrayTags::kApi}, {"services", Json::array({"StatsService"})}}},
  };
  return config.dump(2);
}

std::string buildTrayXrayConfig(const Json& outbound, bool bypassLan, std::string_view dnsText) {
  // The node stays first, and so the default outbound, whether or not the direct one is added.
  Json outboundList = Json::array({outbound});
  if (bypassLan) outboundList.push_back(Json{{"tag", XrayTags::kDirect}, {"protocol", "freedom"}});
  const Json config{{"log", Json{{"loglevel", "warning"}}},
                    {"outbounds", std::move(outboundList)},
                    {"dns", Json{{"servers", parseDnsServers(dnsText)}}}};
  return config.dump();
}

}  // namespace korvanta::app
