#pragma once
// Node protocols and backend families. The enumerator order is the index used by share-link
// export and the server tile icons; `name` is what stored nodes and the host see.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::app {

enum class VpnProtocol { vless, vmess, trojan, shadowsocks, hysteria2, openvpn };

inline constexpr std::array<VpnProtocol, 6> kAllVpnProtocols = {
    VpnProtocol::vless,       VpnProtocol::vmess,     VpnProtocol::trojan,
    VpnProtocol::shadowsocks, VpnProtocol::hysteria2, VpnProtocol::openvpn};

constexpr std::string_view name(VpnProtocol p) {
  constexpr std::array<std::string_view, 6> names = {"vless",       "vmess",     "trojan",
                                                     "shadowsocks", "hysteria2", "openvpn"};
  return names[static_cast<int>(p)];
}

constexpr std::string_view label(VpnProtocol p) {
  constexpr std::array<std::string_view, 6> labels = {"VLESS",       "VMess",     "Trojan",
                                                      "Shadowsocks", "Hysteria2", "OpenVPN"};
  return labels[static_cast<int>(p)];
}

// The protocol whose name equals `text` exactly.
inline std::optional<VpnProtocol> vpnProtocolFromName(std::string_view text) {
  for (VpnProtocol p : kAllVpnProtocols)
    if (name(p) == text) return p;
  return std::nullopt;
}

enum class VpnProtocolFamily { xray, openvpn };

constexpr std::string_view id(VpnProtocolFamily f) {
  return f == VpnProtocolFamily::openvpn ? "openvpn" : "xray";
}

// The family whose id equals `text`; xray for anything else.
constexpr VpnProtocolFamily vpnProtocolFamilyFromString(std::string_view text) {
  return text == "openvpn" ? VpnProtocolFamily::openvpn : VpnProtocolFamily::xray;
}

}  // namespace korvanta::app
