#pragma once

// What the OpenVPN backend makes of a node's profile before OpenVPN reads it: refused
// when it is too large, asks for a layer-2 device, or is no TLS client (see
// openvpn_directive_filter.h); otherwise filtered down to a client profile, with
// "dev tun" added when it names no device. `korvanta-cli ovpn-filter` prints the same.

#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

struct PreparedProfile {
  std::string text;                  // exactly what OpenVPN is given; empty when refused
  std::vector<std::string> dropped;  // each dropped line, e.g. "'up' on line 3: …"
  std::string error;                 // why the profile cannot run; empty when it can

  bool usable() const { return error.empty(); }
};

PreparedProfile PrepareOpenVpnProfile(std::string_view profile);

// The refusal of a layer-2 profile ("dev tap").
std::string Layer2ProfileText(const std::string& device);

}  // namespace korvanta
