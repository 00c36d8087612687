#pragma once

// Profiles arrive with subscriptions, so they are untrusted, while OpenVPN runs as root.
// The filter keeps only the directives a client profile needs (remotes and their
// options, ciphers, TLS verification, inline key material, MTU, timers, routing and
// pull handling) and drops every other line, saying which and why. A profile that is
// not a TLS client which verifies its server (server modes, listeners, static keys, no
// crypto at all) is refused as a whole. The profile is read exactly as OpenVPN reads it
// (see openvpn_profile_lines.h), so no line is judged here as something else than what
// OpenVPN takes it for.

#include <string>
#include <string_view>
#include <vector>

#include "channel/openvpn_profile_limit.h"

namespace korvanta {

// The refusal text starts with this.
inline constexpr std::string_view kUnsupportedProfile = "不支持的 OpenVPN 配置：";

struct FilteredProfile {
  std::string text;                  // the kept lines, each ended by a line feed
  std::vector<std::string> dropped;  // what went and why, e.g. "'memstats' on line 3: …"
  std::string refusal;               // empty when the profile may run; else the reason

  bool refused() const { return !refusal.empty(); }
};

FilteredProfile FilterOpenVpnProfile(std::string_view profile);

}  // namespace korvanta
