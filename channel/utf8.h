#pragma once

#include <string>
#include <string_view>

namespace korvanta {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The text with every ill-formed byte replaced by U+FFFD; valid text comes back as is.
std::string toValidUtf8(std::string_view text);

}  // namespace korvanta
