/*
 * Compares device names byte for byte, so "tun0" and "Tun0" differ.
 */
#include "runner/platform/device_name.h"

namespace korvanta {

bool SameDeviceName(std::string_view a, std::string_view b) { return a == b; }

}  // namespace korvanta
