#pragma once
// Address tests the core applies to server addresses and tun gateway prefixes.
#include <string_view>

namespace korvanta::tools {

// True for names that never leave the local network: "localhost", loopback, RFC 1918,
// IPv4 link-local, IPv6 loopback, link-local and unique-local (fc00::/7), also in
// IPv4-mapped IPv6 form. Host names other than "localhost" are public.
bool isPrivateAddress(std::string_view host);

// "address/prefix" with an IPv4 (prefix 0..32) or IPv6 (prefix 0..128) address.
bool isAddressPrefix(std::string_view text);

}  // namespace korvanta::tools
