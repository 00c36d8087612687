#include "runner/vpn/openvpn_profile_prepare.h"

#include "runner/vpn/openvpn_directive_filter.h"
#include "runner/vpn/openvpn_profile_lines.h"
#include "runner/vpn/openvpn_profile_scan.h"

namespace korvanta {

std::string Layer2ProfileText(const std::string& device) {
  return "this node's .ovpn declares 'dev " + device +
         "' (layer 2), but the Linux client can only drive a tun device (/dev/net/tun), which "
         "is layer-3 ('dev tun') only. The OpenVPN server must be configured with "
         "OPENVPN_DEV=tun (dev tun / dev-type tun in server.conf) — it cannot be fixed on the "
         "client side, because OpenVPN requires both ends to use the same device type.";
}

PreparedProfile PrepareOpenVpnProfile(std::string_view profile) {
  PreparedProfile prepared;
  // The size is checked before anything reads the text.
  if (profile.size() > kMaxOpenVpnProfileBytes) {
    prepared.error = FilterOpenVpnProfile(profile).refusal;
    return prepared;
  }
  // OpenVPN skips the mark; the device check must not be misled by it.
  if (profile.starts_with(kByteOrderMark)) profile.remove_prefix(kByteOrderMark.size());

  std::string text(profile);
  const std::string device = FindDevDirective(profile);
  if (device.empty()) {
    text += "\ndev tun\n";
  } else if (device != "tun") {
    prepared.error = Layer2ProfileText(device);
    return prepared;
  }
  FilteredProfile filtered = FilterOpenVpnProfile(text);
  prepared.dropped = std::move(filtered.dropped);
  if (filtered.refused()) {
    prepared.error = std::move(filtered.refusal);
    return prepared;
  }
  prepared.text = std::move(filtered.text);
  return prepared;
}

}  // namespace korvanta
