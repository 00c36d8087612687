/*
 * Builds addresses from raw bytes, tests them against a subnet and writes them as text. The IPv4
 * builders fill the first four of the sixteen bytes and leave the rest zero, which equality relies
 * on because it compares the whole array; size() tells the byte loops how many count. formatIp()
 * picks the text form by family.
 */
#include "runner/platform/ip_address.h"

#include <algorithm>
#include <cstddef>

namespace korvanta {

IpAddress IpAddress::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return v4(std::array<std::uint8_t, 4>{a, b, c, d});
}

IpAddress IpAddress::v4(const std::array<std::uint8_t, 4>& octets) {
  IpAddress address;
  address.family = IpFamily::V4;
  std::copy(octets.begin(), octets.end(), address.bytes.begin());
  return address;
}

IpAddress IpAddress::v6(const std::array<std::uint8_t, 16>& bytes) {
  IpAddress address;
  address.family = IpFamily::V6;
  address.bytes = bytes;
  return address;
}

bool IpAddress::isUnspecified() const {
  return std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size()),
                     [](std::uint8_t b) { return b == 0; });
}

bool InSubnet(const IpAddress& address, const IpAddress& network, int prefix) {
  if (address.family != network.family || prefix < 0) return false;
  int bits = prefix;
  for (std::size_t i = 0; i < address.size() && bits > 0; ++i, bits -= 8) {
    const int take = bits >= 8 ? 8 : bits;
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - take));
    if ((address.bytes[i] & mask) != (network.bytes[i] & mask)) return false;
  }
  return true;
}

namespace {

std::string formatDottedQuad(const std::uint8_t* octets) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i != 0) text += '.';
    text += std::to_string(octets[i]);
  }
  return text;
}

std::string formatHexGroup(std::uint16_t group) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const int digit = (group >> shift) & 0xF;
    // The last digit is written even when it is zero, so 0x0db8 gives "db8" and 0 still gives "0".
    if (digit != 0 || started || shift == 0) {
      text += kDigits[digit];
      started = true;
    }
  }
  return text;
}

// The recommended text form of an IPv6 address: lowercase groups without leading zeros,
// the longest run of two or more zero groups (the first of equal runs) written as "::",
// and an IPv4-mapped address with its last 32 bits as a dotted quad.
std::string formatIpv6(const std::array<std::uint8_t, 16>& bytes) {
  std::array<std::uint16_t, 8> groups{};
  for (std::size_t i = 0; i < 8; ++i)
    groups[i] = static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);

  const bool ipv4Mapped = std::all_of(groups.begin(), groups.begin() + 5,
                                      [](std::uint16_t g) { return g == 0; }) &&
                          groups[5] == 0xFFFF;
  if (ipv4Mapped) return "::ffff:" + formatDottedQuad(bytes.data() + 12);

  int bestStart = -1;
  int bestLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    // Strictly greater, so a later run of equal length does not displace the first.
    if (end - i > bestLength) {
      bestStart = i;
      bestLength = end - i;
    }
    i = end;
  }
  if (bestLength < 2) bestStart = -1;

  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      text += "::";
      // For 2001:db8::1 the run starts at group 2 with length 5: i moves to 6 here and the loop
      // step takes it to 7, the group after the run.
      i += bestLength - 1;
      continue;
    }
    // After "::" the next group needs no further colon.
    if (!text.empty() && text.back() != ':') text += ':';
    text += formatHexGroup(groups[i]);
  }
  return text;
}

}  // namespace

std::string formatIp(const IpAddress& address) {
  if (address.family == IpFamily::V4) return formatDottedQuad(address.bytes.data());
  return formatIpv6(address.bytes);
}

}  // namespace korvanta
