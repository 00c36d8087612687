#pragma once
// Small text operations on node remarks (UTF-8). Keywords are ASCII or Chinese, so ASCII
// case mapping is all the matching needs; character counts are in code points so a
// multi-byte character is never split.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvanta::app::text {

std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

// Number of characters: bytes that do not continue a multi-byte sequence.
std::size_t characterCount(std::string_view text);

// The first `count` characters, with the continuation bytes of the last one.
std::string_view firstCharacters(std::string_view text, std::size_t count);

}  // namespace korvanta::app::text
