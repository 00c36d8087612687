/*
 * Converts link text to and from Base64 and percent encoding. Both decoders check that their
 * result is UTF-8, but they report failure differently: the Base64 one returns nullopt with an
 * optional reason, so a caller can try another format, and the percent one throws. The encoders
 * accept arbitrary bytes.
 */
#include "app/base/protocols/link_encoding.h"

#include "channel/utf8.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace korvanta::app::link_encoding {

namespace {

constexpr std::uint32_t kNotBase64 = 0xFFu;

// Sextet value of each byte; "+" and "-" are 62, "/" and "_" are 63 so both alphabets read.
constexpr std::array<std::uint8_t, 256> makeBase64Table() {
  // Bytes outside both alphabets keep the marker 0xFF, which cannot be mistaken for a sextet
  // because those end at 63.
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kNotBase64;
  for (int i = 0; i < 26; ++i) {
    table['A' + i] = static_cast<std::uint8_t>(i);
    table['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(52 + i);
  table['+'] = table['-'] = 62;
  table['/'] = table['_'] = 63;
  return table;
}

constexpr std::array<std::uint8_t, 256> kBase64Table = makeBase64Table();
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The same set that JavaScript's encodeURIComponent leaves unescaped.
bool isUnreserved(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> decodeBase64Text(std::string_view text, std::string_view* error) {
  auto fail = [error](std::string_view reason) -> std::optional<std::string> {
    // The reasons are string literals, so the view stays valid after the return. On success *error
    // is left untouched.
    if (error) *error = reason;
    return std::nullopt;
  };
  // Data characters end where the trailing "=" run starts; together with the supplied fill,
  // the last group may hold at most two "=".
  std::size_t dataLength = text.size();
  while (dataLength > 0 && text[dataLength - 1] == '=') --dataLength;
  // Rounding up to a multiple of four supplies missing padding: "QQ" gives 4 - 2 = 2 and passes,
  // while "Q" gives 4 - 1 = 3 and is refused. "QUJD=" rounds to 8 and leaves 4, so surplus padding
  // is refused too.
  const std::size_t paddedLength = (text.size() + 3) / 4 * 4;
  if (paddedLength - dataLength > 2) return fail("invalid padding");

  // Decoded through a small staging buffer: a text that fails early (a plain-text body is
  // tried as Base64 first) never touches the memory reserved for the whole result.
  std::string out;
  out.reserve(dataLength / 4 * 3 + 2);
  char staging[3072];
  std::size_t staged = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  for (; i + 4 <= dataLength; i += 4) {
    const std::uint32_t a = kBase64Table[in[i]], b = kBase64Table[in[i + 1]],
                        c = kBase64Table[in[i + 2]], d = kBase64Table[in[i + 3]];
    // An "=" before the trailing run, or a line break, is refused here as well.
    if (((a | b | c | d) & 0xC0u) != 0) return fail("invalid character");  // 0xFF marks a foreign byte
    const std::uint32_t group = (a << 18) | (b << 12) | (c << 6) | d;
    staging[staged++] = static_cast<char>(group >> 16);
    staging[staged++] = static_cast<char>(group >> 8);
    staging[staged++] = static_cast<char>(group);
    // The buffer size is a multiple of three, so whole groups fill it exactly and the equality
    // test cannot be stepped over. After the loop at least three bytes are free, enough for the
    // tail.
    if (staged == sizeof staging) {
      out.append(staging, staged);
      staged = 0;
    }
  }
  const std::size_t tail = dataLength - i;  // 0, 2 or 3 (1 was refused as bad padding)
  if (tail > 0) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < tail; ++k) {
      const std::uint32_t v = kBase64Table[in[i + k]];
      if (v == kNotBase64) return fail("invalid character");
      // The shifts are 18, 12 and 6. For "QQ" both values are 16, the group is 0x410000 and its
      // top byte is "A"; the unused low bits are ignored.
      group |= v << (18 - 6 * k);
    }
    staging[staged++] = static_cast<char>(group >> 16);
    if (tail == 3) staging[staged++] = static_cast<char>(group >> 8);
  }
  out.append(staging, staged);
  if (!isValidUtf8(out)) return fail("invalid UTF-8");
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += kBase64Alphabet[(group >> 6) & 63];
    out += kBase64Alphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = in[i] << 16;
    if (rest == 2) group |= in[i + 1] << 8;
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    // One leftover byte gives two characters and "==", two give three characters and "=": "A"
    // becomes "QQ==".
    out += rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// decodeBase64Text reads this form too, since it accepts both alphabets and missing padding.
std::string encodeBase64Url(std::string_view bytes) {
  std::string out = encodeBase64(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

std::string percentDecode(std::string_view text, bool plusAsSpace) {
  std::string out;
  out.reserve(text.size());
  // Most text has no escape at all: copy the runs between special characters whole.
  // (find_first_of would call memchr once per character.)
  const auto special = [plusAsSpace](char c) { return c == '%' || (plusAsSpace && c == '+'); };
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    while (next < text.size() && !special(text[next])) ++next;
    out.append(text.substr(i, next - i));
    if (next == text.size()) break;
    // Reached for "+" only when plusAsSpace is set; otherwise the scan passes over it as plain
    // text.
    if (text[next] == '+') {
      out += ' ';
      i = next + 1;
      continue;
    }
    // Both digits must lie inside the text, so "%4" at the end fails without a read past it. "%41"
    // gives 4 * 16 + 1 = 65, "A".
    const int hi = next + 2 < text.size() ? hexValue(text[next + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(text[next + 2]) : -1;
    if (lo < 0) throw std::invalid_argument("invalid percent escape in share link");
    out += static_cast<char>(hi * 16 + lo);
    i = next + 3;
  }
  // Checked on the finished text because one character may span several escapes, as "%E6%97%A5"
  // does for "日".
  if (!isValidUtf8(out)) throw std::invalid_argument("percent-decoded text is not UTF-8");
  return out;
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Without the unsigned cast, a byte above 127 could be negative and index outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace korvanta::app::link_encoding
