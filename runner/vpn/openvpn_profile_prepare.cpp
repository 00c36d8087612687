#include "runner/vpn/openvpn_profile_prepare.h"

#include "runner/platform/core_texts.h"
#include "runner/vpn/openvpn_directive_filter.h"
#include "runner/vpn/openvpn_profile_lines.h"
#include "runner/vpn/openvpn_profile_scan.h"

namespace korvanta {

std::string Layer2ProfileText(const std::string& device) { return core_text::Layer2Profile(device); }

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
