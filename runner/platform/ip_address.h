#pragma once

// An IPv4 or IPv6 address as raw bytes in network order.

#include <array>
#include <cstdint>
#include <string>

namespace korvanta {

enum class IpFamily : std::uint8_t { V4, V6 };

struct IpAddress {
  IpFamily family = IpFamily::V4;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first four

  static IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  static IpAddress v4(const std::array<std::uint8_t, 4>& octets);
  static IpAddress v6(const std::array<std::uint8_t, 16>& bytes);

  std::size_t size() const { return family == IpFamily::V4 ? 4 : 16; }
  bool isLinkLocalV4() const { return family == IpFamily::V4 && bytes[0] == 169 && bytes[1] == 254; }
  bool isUnspecified() const;

  friend bool operator==(const IpAddress& a, const IpAddress& b) {
    return a.family == b.family && a.bytes == b.bytes;
  }
};

// True when `address` lies in `network`/`prefix` (same family; a prefix beyond the
// address's length counts as the whole address).
bool InSubnet(const IpAddress& address, const IpAddress& network, int prefix);

// Dotted quad, or the shortest IPv6 text (lowercase, longest zero run as "::").
std::string formatIp(const IpAddress& address);

}  // namespace korvanta
