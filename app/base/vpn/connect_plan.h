#pragma once
// What a connect sends to the host for one node: the backend family, the configuration
// text (Xray JSON or the OpenVPN profile) and the start options. Pure: the connect button
// path and `korvanta-cli xray-config` build it the same way.
#include <optional>
#include <string>

#include "app/base/core/json.h"
#include "app/base/models/app_settings.h"
#include "app/base/vpn/connect_mode.h"
#include "app/base/vpn/tunnel_spec.h"
#include "app/base/vpn/vpn_protocol.h"

namespace korvanta::app {

struct ConnectPlan {
  VpnProtocolFamily family = VpnProtocolFamily::xray;
  TunnelSpec spec;
  ConnectMode mode = ConnectMode::tun;
  std::string config;  // may be empty for an OpenVPN node without a profile
  // mtu, bypassLan, bypassChina, dns, then the tunnel options; in proxy-only mode
  // proxyOnly, bypassLan, bypassChina and dns.
  Json options;
};

// The MTU setting when it lies in 1280..1440, otherwise 1440.
int connectMtu(int setting);

// The settings' connect mode decides between a tunnel and a proxy-only run; an OpenVPN
// node in proxy-only mode throws VpnException (kProxyOnlyNeedsXray).
ConnectPlan buildConnectPlan(VpnProtocol protocol, const Json& outbound,
                             const AppSettings& settings,
                             const std::optional<std::string>& outboundInterface);

}  // namespace korvanta::app
