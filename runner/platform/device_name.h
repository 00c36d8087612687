#pragma once

// Whether two network device names name the same device, as this system compares them:
// exactly on Linux, where "korvanta" and "Korvanta" are two devices (Windows adapter
// names ignore case).

#include <string_view>

namespace korvanta {

bool SameDeviceName(std::string_view a, std::string_view b);

}  // namespace korvanta
