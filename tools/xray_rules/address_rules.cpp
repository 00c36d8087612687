/*
 * Decides whether a host text is a local address and whether a text is an address with a prefix
 * length. Both tests let inet_pton turn the text into bytes, trying IPv4 first and then IPv6. No
 * name is resolved, and text that parses as neither gives false.
 */
#include "tools/xray_rules/address_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace korvanta::tools {
namespace {

using Ipv4 = std::array<std::uint8_t, 4>;
using Ipv6 = std::array<std::uint8_t, 16>;

bool parseIpv4(const std::string& text, Ipv4& out) {
  // inet_pton returns 0 for malformed text and -1 for an error, so only 1 means that out was
  // filled.
  return inet_pton(AF_INET, text.c_str(), out.data()) == 1;
}

bool parseIpv6(const std::string& text, Ipv6& out) {
  return inet_pton(AF_INET6, text.c_str(), out.data()) == 1;
}

bool isPrivateIpv4(const Ipv4& ip) {
  // The mask keeps the top four bits of the second byte: 172.31 passes because 31 & 0xF0 is 16,
  // while 172.32 gives 32 and fails.
  return ip[0] == 10 || ip[0] == 127 || (ip[0] == 172 && (ip[1] & 0xF0) == 16) ||
         (ip[0] == 192 && ip[1] == 168) || (ip[0] == 169 && ip[1] == 254);
}

bool isPrivateIpv6(const Ipv6& ip) {
  constexpr Ipv6 kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (ip == kLoopback) return true;
  if ((ip[0] & 0xFE) == 0xFC) return true;                   // fc00::/7
  if (ip[0] == 0xFE && (ip[1] & 0xC0) == 0x80) return true;  // fe80::/10
  const bool v4Mapped = std::all_of(ip.begin(), ip.begin() + 10, [](auto b) { return b == 0; }) &&
                        ip[10] == 0xFF && ip[11] == 0xFF;
  return v4Mapped && isPrivateIpv4(Ipv4{ip[12], ip[13], ip[14], ip[15]});
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool isPrivateAddress(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    // inet_pton does not accept the brackets of a URL-style "[::1]".
    host = host.substr(1, host.size() - 2);
  }
  if (equalsIgnoringCase(host, "localhost")) return true;
  const std::string text(host);
  Ipv4 v4{};
  if (parseIpv4(text, v4)) return isPrivateIpv4(v4);
  Ipv6 v6{};
  return parseIpv6(text, v6) && isPrivateIpv6(v6);
}

bool isAddressPrefix(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string address(text.substr(0, slash));
  const std::string_view bits = text.substr(slash + 1);
  unsigned length = 0;
  // An unsigned target makes from_chars refuse a minus sign, and the stop check refuses trailing
  // text such as "8x".
  const auto [stop, error] = std::from_chars(bits.data(), bits.data() + bits.size(), length);
  if (bits.empty() || error != std::errc{} || stop != bits.data() + bits.size()) return false;
  Ipv4 v4{};
  if (parseIpv4(address, v4)) return length <= 32;
  Ipv6 v6{};
  return parseIpv6(address, v6) && length <= 128;
}

}  // namespace korvanta::tools
