#pragma once
// Reads a web address as a user types it for a page the app fetches itself, without Qt: the
// settings checks run in the plain C++ layer shared with korvanta-cli.
#include <string_view>

namespace korvanta::app::web_address {

// True for an absolute "http://" or "https://" address (scheme in any letter case) with a
// host: a name, an IPv4 address or a bracketed IPv6 address, an optional port 1..65535,
// then an optional path, query and fragment. Refused: user names and passwords before the
// host (the address is shown on screen), blanks and control characters anywhere, the
// characters " < > \ ^ ` { | }, and a "%" not followed by two hex digits.
bool isHttpAddress(std::string_view text);

}  // namespace korvanta::app::web_address
