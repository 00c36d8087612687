/*
 * Turns a node and the user's settings into what a connect needs. The MTU, family and mode are
 * settled first, because the configuration text and the start options both depend on them. An Xray
 * node gets its routing exceptions written into the configuration, while for an OpenVPN node the
 * bypass switches travel only in the options.
 */
#include "app/base/vpn/connect_plan.h"

#include "app/base/core/app_exception.h"
#include "app/base/core/user_text.h"
#include "app/base/vpn/openvpn_profile.h"
#include "app/base/vpn/xray_config.h"

namespace korvanta::app {

// An out-of-range value is not clamped to the nearer end: 1279 and 1500 both give 1440.
int connectMtu(int setting) {
  return setting >= TunnelSpec::kMinMtu && setting <= TunnelSpec::kMaxMtu ? setting
                                                                          : TunnelSpec::kMaxMtu;
}

ConnectPlan buildConnectPlan(VpnProtocol protocol, const Json& outbound,
                             const AppSettings& settings,
                             const std::optional<std::string>& outboundInterface) {
  ConnectPlan plan;
  plan.spec.mtu = connectMtu(settings.mtu);
  plan.spec.autoOutboundsInterface = outboundInterface;
  plan.family = resolveConnectFamily(protocol, outbound, settings.vpnProtocolFamily);
  plan.mode = connectModeFromId(settings.connectMode);
  // Refused before any configuration is built, so the proxy-only code below deals with no OpenVPN
  // node.
  if (plan.mode == ConnectMode::proxyOnly && plan.family == VpnProtocolFamily::openvpn)
    throw VpnException(translate("vpn", kProxyOnlyNeedsXray));

  if (plan.family == VpnProtocolFamily::openvpn) {
    plan.config = buildOpenVpnConfigText(outbound);
  } else {
    // What stays outside the tunnel: the local networks, and mainland China's addresses
    // and domains (geoip.dat and geosite.dat beside the core carry both lists).
    std::vector<std::string> directIps;
    // Both lists stay empty when their switches are off.
    std::vector<std::string> directDomains;
    if (settings.bypassLan) directIps.push_back("geoip:private");
    if (settings.bypassChina) {
      directIps.push_back("geoip:cn");
      directDomains.push_back("geosite:cn");
    }
    plan.config = wrapXrayConfig(directIps, settings.dns, outbound, plan.spec, directDomains,
                                 plan.mode == ConnectMode::tun);
  }
  // Returns before the tunnel options are added, so a proxy-only plan carries no mtu or other
  // tunnel setting in its options.
  if (plan.mode == ConnectMode::proxyOnly) {
    plan.options = Json{{"proxyOnly", true},
                        {"bypassLan", settings.bypassLan},
                        {"bypassChina", settings.bypassChina},
                        {"dns", settings.dns}};
    return plan;
  }

  // Takes the checked MTU from the spec, not the raw setting, so the options and the spec agree.
  plan.options = Json{{"mtu", plan.spec.mtu},
                      {"bypassLan", settings.bypassLan},
                      {"bypassChina", settings.bypassChina},
                      {"dns", settings.dns}};
  // The tunnel options follow; mtu and dns are overwritten in place with the same values.
  const Json tunnelOptions = buildTunnelOptions(plan.spec, settings.dns);
  for (const auto& [key, value] : tunnelOptions.items()) plan.options[key] = value;
  return plan;
}

}  // namespace korvanta::app
