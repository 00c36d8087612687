#pragma once

// Network-order (big-endian) 16-bit fields of packets and DNS messages.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvanta::tools {

inline std::uint16_t readBe16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

}  // namespace korvanta::tools
