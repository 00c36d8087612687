#pragma once

// The largest OpenVPN profile a "startVpn" request may carry, and the share-link parser
// stores. Real profiles, certificates inline, are a few KiB.

#include <cstddef>

namespace korvanta {

inline constexpr std::size_t kMaxOpenVpnProfileBytes = 256 * 1024;

}  // namespace korvanta
