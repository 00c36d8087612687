#pragma once

// Reads an OpenVPN profile the way OpenVPN itself reads it, line by line: the words of
// each directive (quotes, backslash escapes, comments, a leading "--"), inline blocks
// such as <ca>…</ca> whose lines are data, and <connection> blocks whose lines are
// directives again. The profile filter and the remote scan both rely on it, so that no
// line is taken for data here while OpenVPN reads it as a directive.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

// OpenVPN reads a profile in pieces of at most 255 bytes; a longer line would be split
// where this reader does not split it, so such lines count as unreadable.
inline constexpr std::size_t kMaxProfileLineBytes = 254;

// The UTF-8 byte-order mark OpenVPN skips at the start of its configuration file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct ProfileLine {
  enum class Kind {
    Blank,       // empty or a comment
    Directive,   // words holds the option (without a leading "--") and its arguments
    BlockOpen,   // "<tag>": block holds the tag
    BlockData,   // a line inside a block
    BlockClose,  // the line that ends the block
    Unreadable,  // too long, holds a NUL byte, or quoting OpenVPN refuses
  };

  Kind kind = Kind::Blank;
  std::string_view text;           // the line without its line feed
  std::size_t number = 0;          // counted from 1
  std::vector<std::string> words;  // Directive only
  std::string block;               // BlockOpen, BlockData, BlockClose: the block's tag
  bool inConnection = false;       // the line lies inside a <connection> block
};

// The words of one line as OpenVPN splits them (at most 16); empty for a blank line or
// a comment; absent when OpenVPN would refuse the line (unterminated quote, a
// backslash before anything but a backslash, a double quote or white space).
std::optional<std::vector<std::string>> SplitProfileWords(std::string_view line);

// Every line of `profile` (split at line feeds; a last piece without one counts when
// it is not empty), line 1 without a leading UTF-8 byte-order mark, which OpenVPN skips.
// The views point into `profile`.
std::vector<ProfileLine> ReadProfileLines(std::string_view profile);

}  // namespace korvanta
