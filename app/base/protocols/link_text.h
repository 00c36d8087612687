#pragma once
// Text helpers of the share-link readers: Unicode-aware trimming, line and token walking,
// decimal ports and form-encoded query parameters. Views point into the caller's text.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvanta::app::link_text {

// Removes surrounding white space: ASCII blanks and control breaks, the other Unicode
// White_Space characters (no-break space, ideographic space, …) and the byte-order mark.
std::string_view trim(std::string_view text);

// Calls `onLine` with every piece of `text` between line feeds (a carriage return before a
// line feed stays on the piece; callers trim). An empty text gives one empty piece.
template <typename OnLine>
void forEachLine(std::string_view text, OnLine&& onLine) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      onLine(text.substr(start));
      return;
    }
    onLine(text.substr(start, end - start));
    start = end + 1;
  }
}

// Pieces of `text` separated by runs of white space (as `trim` knows it).
std::vector<std::string_view> splitOnWhitespace(std::string_view text);

// A non-empty run of ASCII digits whose value fits an int; nothing otherwise (signs,
// blanks and other characters included).
std::optional<int> parseDecimal(std::string_view text);

// Query parameters in the form-encoding way: pieces between "&"; "k=v" splits at the first
// "="; a piece without "=" is a key with an empty value; empty pieces and pieces starting
// with "=" are dropped; keys and values are percent-decoded with "+" as a blank; a later
// duplicate overwrites an earlier value.
class QueryParams {
 public:
  // Throws std::invalid_argument for a bad percent escape or non-UTF-8 text.
  static QueryParams parse(std::string_view query);

  // The value of `key`, or null when the query does not name it.
  const std::string* find(std::string_view key) const;
  std::string_view valueOr(std::string_view key, std::string_view fallback) const {
    const std::string* value = find(key);
    return value ? std::string_view(*value) : fallback;
  }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace korvanta::app::link_text
