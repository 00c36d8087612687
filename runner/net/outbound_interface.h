#pragma once

// Finds the physical interface that carries the IPv4 default route, so the core can
// bind its own connections to it and not loop into the tunnel.

#include <string>
#include <string_view>

#include "runner/platform/network_config.h"

namespace korvanta {

// True when name + " " + description (lowercased) holds a keyword of tunnels, VPNs,
// hypervisors or other proxy clients.
bool LooksVirtual(std::string_view name, std::string_view description);

// The name of the up, non-virtual link with a default route and a usable IPv4 address
// and the lowest metric (the earlier link on a tie); empty when none qualifies. A link
// without a hardware device counts as virtual.
std::string DetectOutboundInterface(NetworkConfig& network);

}  // namespace korvanta
