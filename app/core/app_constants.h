#pragma once
// App-wide constants.
#include <string_view>

#include "app/vpn/vpn_protocol.h"

namespace korvanta::app::AppConstants {

// Backend family used when the settings record names none.
inline constexpr VpnProtocolFamily kDefaultVpnProtocolFamily = vpnProtocolFamilyFromString("xray");

}  // namespace korvanta::app::AppConstants
