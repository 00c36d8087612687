#pragma once
// How an Xray node connects, as the settings store and the CLI name it.
#include <string_view>

#include "app/base/core/user_text.h"

namespace korvanta::app {

// tun: every app's traffic through the tunnel device the VPN service sets up.
// proxyOnly: the core's local SOCKS/HTTP inbounds only, run as the user, with the
// desktop proxy pointed at them; nothing needs root, and programs that ignore the
// desktop proxy go around it.
enum class ConnectMode { tun, proxyOnly };

constexpr std::string_view id(ConnectMode mode) { return mode == ConnectMode::proxyOnly ? "proxy" : "tun"; }

// "proxy" is proxyOnly; anything else is the default, tun.
constexpr ConnectMode connectModeFromId(std::string_view text) {
  return text == "proxy" ? ConnectMode::proxyOnly : ConnectMode::tun;
}

// The mode as the screens name it: "全局模式（TUN）" or "仅代理模式"; shown through
// translate("vpn", title(mode)).
constexpr const char* title(ConnectMode mode) {
  return mode == ConnectMode::proxyOnly ? QT_TRANSLATE_NOOP("vpn", "仅代理模式")
                                        : QT_TRANSLATE_NOOP("vpn", "全局模式（TUN）");
}

// Why an OpenVPN node cannot connect in proxy-only mode, for the user (shown through
// translate("vpn", ...)).
inline constexpr const char* kProxyOnlyNeedsXray = QT_TRANSLATE_NOOP(
    "vpn", "仅代理模式只支持 Xray 节点；OpenVPN 节点请在设置中把连接模式改为全局模式（TUN）");

}  // namespace korvanta::app
