#pragma once
// App-wide constants.
#include <string>
#include <string_view>

#include "app/base/vpn/vpn_protocol.h"

namespace korvanta::app::AppConstants {

// Backend family used when the settings record names none.
inline constexpr VpnProtocolFamily kDefaultVpnProtocolFamily = vpnProtocolFamilyFromString("xray");

// The bundled development operator server.
inline constexpr std::string_view kDevApiBaseUrl = "http://127.0.0.1:8080";

// The operator API base URL (scheme, host and port, no path): the environment variable
// KORVANTA_API_BASE_URL when set and not empty, else the URL the build was configured
// with (CMake cache entry KORVANTA_API_BASE_URL), else kDevApiBaseUrl.
std::string effectiveApiBaseUrl();

}  // namespace korvanta::app::AppConstants
