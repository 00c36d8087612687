/*
 * Checks and repairs UTF-8 by walking the text one sequence at a time. Both public functions ask
 * sequenceLength about the byte they stand on: a length moves them past the sequence, 0 means
 * ill-formed. The check stops at the first 0, while the repair substitutes a character and goes
 * on.
 */
#include "channel/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvanta {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool inRange(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
  return byte >= low && byte <= high;
}

// Length of the well-formed sequence starting at text[at], or 0 when it is ill-formed.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
  const std::size_t available = text.size() - at;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;

  std::size_t length = 0;
  std::uint8_t secondLow = 0x80;
  std::uint8_t secondHigh = 0xBF;
  // C0 and C1 could only begin overlong forms, so they return 0 below, as do stray continuation
  // bytes and F5 upward.
  if (inRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (inRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;   // overlong
    if (lead == 0xED) secondHigh = 0x9F;  // surrogates
  } else if (inRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;   // overlong
    if (lead == 0xF4) secondHigh = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // Must precede the reads below, which would run past the end of a truncated sequence.
  if (available < length) return 0;
  if (!inRange(byte(1), secondLow, secondHigh)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!inRange(byte(i), 0x80, 0xBF)) return 0;
  }
  return length;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // ASCII runs dominate share links and stored JSON text: skip them eight bytes at a time.
    if (text.size() - at >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, text.data() + at, sizeof chunk);
      // ASCII leaves the top bit of every byte clear, so one mask tests eight bytes whatever the
      // byte order.
      if ((chunk & 0x8080808080808080ull) == 0) {
        at += 8;
        continue;
      }
    }
    const std::size_t length = sequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string toValidUtf8(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequenceLength(text, at);
    if (length == 0) {
      result += kReplacementCharacter;
      // Stepping one byte lets a valid character after a broken sequence survive: E2 82 41 becomes
      // two replacement characters and "A".
      ++at;
    } else {
      result.append(text.substr(at, length));
      at += length;
    }
  }
  return result;
}

}  // namespace korvanta
