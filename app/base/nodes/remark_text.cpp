/*
 * Maps ASCII case and counts or cuts UTF-8 text by character, leaving the bytes of multi-byte
 * characters unchanged.
 */
#include "app/base/nodes/remark_text.h"

namespace korvanta::app::text {
namespace {

// Continuation bytes have the form 10xxxxxx, so the top two bits decide.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string asciiLower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

std::string asciiUpper(std::string_view text) {
  std::string raised(text);
  for (char& c : raised)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return raised;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    if (!isContinuationByte(c)) ++count;
  return count;
}

std::string_view firstCharacters(std::string_view text, std::size_t count) {
  std::size_t started = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A new lead byte means the previous character is complete: for "日本01" and count 2, the cut
    // falls at byte 6.
    if (i > 0 && !isContinuationByte(text[i]) && ++started == count) return text.substr(0, i);
  }
  return count == 0 ? std::string_view{} : text;
}

}  // namespace korvanta::app::text
