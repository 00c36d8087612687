#include "app/base/vpn/connect_plan.h"

#include "app/base/vpn/openvpn_profile.h"
#include "app/base/vpn/xray_config.h"

namespace korvanta::app {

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

  if (plan.family == VpnProtocolFamily::openvpn) {
    plan.config = buildOpenVpnConfigText(outbound);
  } else {
    // Both settings route private addresses direct; bypassLan travels in the options.
    const auto bypassIps = settings.bypassLan
                               ? std::optional<std::vector<std::string>>({"geoip:private"})
                               : std::nullopt;
    plan.config = wrapXrayConfig(bypassIps, settings.dns, outbound, plan.spec);
  }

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
