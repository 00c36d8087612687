#pragma once

// What the OpenVPN backend reads out of a profile before it starts OpenVPN.

#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

// The value of the first "dev tun" or "dev tap" line (lowercased), skipping comments
// and other values such as "dev tun0"; empty when there is none.
std::string FindDevDirective(std::string_view profile);

}  // namespace korvanta
