#pragma once
// Reads text the user pastes or scans (a QR code) into what it adds as subscriptions.
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::app {

struct PastedSources {
  // Each http(s) address becomes a subscription of its own, fetched like any other.
  std::vector<std::string> addresses;
  // Every share link found (vless://, trojan://, …), one per line: together one
  // subscription that holds them inline. Empty when there is none.
  std::string inlineLinks;
  // Non-blank lines that are neither, so the user can be told some text was not used.
  int ignoredLines = 0;

  bool empty() const { return addresses.empty() && inlineLinks.empty(); }
};

// Splits each text into lines (LF, CRLF or CR) and sorts them. Blank lines are skipped,
// surrounding blanks trimmed; an address or link appearing twice is taken once. A line is a
// share link when it starts with a "scheme://" other than http and https; an address when it
// starts with "http://" or "https://" (any letter case) and has something after it. Lines
// with blanks inside or control characters are neither.
PastedSources readPastedSources(const std::vector<std::string>& texts);

}  // namespace korvanta::app
