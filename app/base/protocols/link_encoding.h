#pragma once
// Byte-level codecs of share links: Base64 (read in both alphabets, written in either) and
// percent-encoding. Pure functions on string views.
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::app::link_encoding {

// Decodes Base64 text into UTF-8 text. Missing "=" fill is supplied first (the length is
// rounded up to a multiple of four); then every character must belong to the standard or
// the URL-safe alphabet (the two may mix), "=" may only close the last group, and the
// bytes must be valid UTF-8. Any other character, white space included, is a failure.
// On failure returns nothing and, when `error` is given, points it at a short reason.
std::optional<std::string> decodeBase64Text(std::string_view text,
                                            std::string_view* error = nullptr);

// Standard alphabet with "=" fill.
std::string encodeBase64(std::string_view bytes);
// URL-safe alphabet ("-" and "_" for "+" and "/") without fill, as SIP002 Shadowsocks links
// write their user part.
std::string encodeBase64Url(std::string_view bytes);

// Percent-decodes `text` into UTF-8 text; with `plusAsSpace` a "+" reads as a blank (query
// form encoding), otherwise it stays "+". Throws std::invalid_argument for a truncated or
// non-hex escape and for a result that is not valid UTF-8.
std::string percentDecode(std::string_view text, bool plusAsSpace);

// Percent-encodes every byte except ASCII letters, digits and - _ . ! ~ * ' ( ), with
// upper-case hex digits (a blank becomes %20).
std::string percentEncode(std::string_view text);

}  // namespace korvanta::app::link_encoding
