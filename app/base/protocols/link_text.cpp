/*
 * Cuts share-link text into pieces as views of the caller's text, except for query parameters,
 * which are decoded into strings of their own. Trimming and token splitting share one UTF-8
 * white-space test, run forwards from a position or backwards from an end, so both agree on what a
 * blank is. A query is cut at "&" and "=" first and percent-decoded afterwards, so an escaped %26
 * or %3D stays inside its key or value.
 */
#include "app/base/protocols/link_text.h"

#include <algorithm>
#include <charconv>

#include "app/base/protocols/link_encoding.h"

namespace korvanta::app::link_text {

namespace {

using Bytes = std::string_view;

// Length in bytes of the white-space character that starts at `pos`, or 0.
std::size_t whitespaceAt(Bytes s, std::size_t pos) {
  // Plain char may be signed; a raw 0xC2 would then compare as negative and match none of the
  // cases below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(pos);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  const std::size_t left = s.size() - pos;
  // U+0085 is C2 85 and U+00A0 is C2 A0. A lone C2 at the end counts as no white space, which
  // keeps the read inside the view.
  if (c == 0xC2 && left >= 2) return (byte(pos + 1) == 0x85 || byte(pos + 1) == 0xA0) ? 2 : 0;
  if (left < 3) return 0;
  const unsigned char c1 = byte(pos + 1), c2 = byte(pos + 2);
  switch (c) {
    case 0xE1:  // U+1680
      return c1 == 0x9A && c2 == 0x80 ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
      // An upper bound is enough for the range: a third byte in valid UTF-8 is at least 0x80, so
      // U+2000 to U+200A is E2 80 80 to E2 80 8A.
      if (c1 == 0x80) return (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) ? 3 : 0;
      return c1 == 0x81 && c2 == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return c1 == 0x80 && c2 == 0x80 ? 3 : 0;
    case 0xEF:  // U+FEFF, the byte-order mark
      return c1 == 0xBB && c2 == 0xBF ? 3 : 0;
    default:
      return 0;
  }
}

// Length in bytes of the white-space character that ends just before `end`, or 0.
std::size_t whitespaceBefore(Bytes s, std::size_t end) {
  if (end == 0) return 0;
  const unsigned char last = static_cast<unsigned char>(s[end - 1]);
  if (last < 0x80) return whitespaceAt(s, end - 1);
  // Lead bytes never appear as continuation bytes, so a match here is a whole character.
  if (end >= 2 && whitespaceAt(s.substr(0, end), end - 2) == 2) return 2;
  if (end >= 3 && whitespaceAt(s.substr(0, end), end - 3) == 3) return 3;
  return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = whitespaceAt(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  // All-white text has already moved `begin` to the end, so this loop is skipped and the result is
  // empty.
  while (end > begin) {
    const std::size_t n = whitespaceBefore(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> splitOnWhitespace(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  std::size_t tokenStart = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t n = whitespaceAt(text, pos);
    if (n > 0) {
      if (tokenStart != std::string_view::npos) {
        tokens.push_back(text.substr(tokenStart, pos - tokenStart));
        tokenStart = std::string_view::npos;
      }
      pos += n;
    } else {
      if (tokenStart == std::string_view::npos) tokenStart = pos;
      ++pos;
    }
  }
  if (tokenStart != std::string_view::npos) tokens.push_back(text.substr(tokenStart));
  return tokens;
}

std::optional<int> parseDecimal(std::string_view text) {
  // from_chars accepts a leading minus sign, so the first character has to be checked here.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // "80x" stops before `end` and 99999999999 overflows a 32-bit int; both give nothing.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

QueryParams QueryParams::parse(std::string_view query) {
  QueryParams params;
  // Links carry a handful of parameters; the cap keeps a hostile run of "&" from reserving much.
  const auto pieces = static_cast<std::size_t>(std::count(query.begin(), query.end(), '&')) + 1;
  params.entries_.reserve(std::min<std::size_t>(pieces, 32));
  std::size_t start = 0;
  // `start` may equal size(), as after the "&" in "a=1&": that last piece is empty and skipped.
  // Only `end` == size() pushes `start` past the end and stops the loop.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece.front() == '=') continue;
    const std::size_t eq = piece.find('=');
    std::string key = link_encoding::percentDecode(piece.substr(0, eq), true);
    std::string value = eq == std::string_view::npos
                            ? std::string()
                            : link_encoding::percentDecode(piece.substr(eq + 1), true);
    bool replaced = false;
    for (auto& entry : params.entries_) {
      // Keys are compared after decoding, so "a%62=1&ab=2" leaves one entry, ab = 2, in the place
      // of the first.
      if (entry.first == key) {
        entry.second = std::move(value);
        replaced = true;
        break;
      }
    }
    if (!replaced) params.entries_.emplace_back(std::move(key), std::move(value));
  }
  return params;
}

const std::string* QueryParams::find(std::string_view key) const {
  for (const auto& entry : entries_)
    if (entry.first == key) return &entry.second;
  return nullptr;
}

}  // namespace korvanta::app::link_text
