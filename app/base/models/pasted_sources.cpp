/*
 * Sorts pasted lines into subscription addresses and share links. The texts are walked line by
 * line as views without copying, and each usable line is filed by its scheme. Links gather in a
 * list first so repeats can be dropped across all texts, then are joined into one string.
 */
#include "app/base/models/pasted_sources.h"

#include <algorithm>

#include "app/base/protocols/uri_scheme.h"

namespace korvanta::app {
namespace {

std::string_view trimmedView(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The unsigned cast matters: with a signed char, bytes from 0x80 up would be negative and count as
// control characters, refusing lines that hold UTF-8 text.
bool printableWithoutBlanks(std::string_view line) {
  return std::none_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

// Compares whole lines exactly, so two links that differ only in letter case are both kept. A
// repeat is dropped without counting as ignored.
void addOnce(std::vector<std::string>& list, std::string_view line) {
  if (std::find(list.begin(), list.end(), line) == list.end()) list.emplace_back(line);
}

}  // namespace

PastedSources readPastedSources(const std::vector<std::string>& texts) {
  PastedSources sources;
  std::vector<std::string> links;
  for (const std::string& text : texts) {
    std::string_view rest = text;
    while (!rest.empty()) {
      const auto end = rest.find_first_of("\r\n");
      const std::string_view line = trimmedView(rest.substr(0, end));
      // Only one break character is consumed. For CRLF the next round starts at the LF, yields an
      // empty line and skips it.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (line.empty()) continue;
      const std::string scheme = leadingScheme(line);
      const bool usable = !scheme.empty() && line.substr(scheme.size()).starts_with("://") &&
                          printableWithoutBlanks(line) && line.size() > scheme.size() + 3;
      if (!usable) {
        ++sources.ignoredLines;
      } else if (scheme == "http" || scheme == "https") {
        addOnce(sources.addresses, line);
      } else {
        addOnce(links, line);
      }
    }
  }
  for (const std::string& link : links) {
    if (!sources.inlineLinks.empty()) sources.inlineLinks += '\n';
    sources.inlineLinks += link;
  }
  return sources;
}

}  // namespace korvanta::app
