#include "app/base/protocols/skipped_lines_note.h"

namespace korvanta::app {

namespace {

constexpr std::size_t kLongestQuote = 80;  // bytes of one reason or name

// Control characters (a line break would forge a log line of its own) become spaces; a
// long text is cut at a character boundary.
std::string oneShortLine(std::string_view text) {
  std::string line;
  line.reserve(std::min(text.size(), kLongestQuote) + 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool startsCharacter = (byte & 0xC0) != 0x80;
    if (startsCharacter && line.size() >= kLongestQuote) return line + "…";
    line += byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte);
  }
  return line;
}

}  // namespace

std::string skippedLinesNote(std::string_view subscriptionName,
                             const SubscriptionParseResult& result) {
  if (result.skipped <= 0) return {};
  std::string note = "订阅「" + oneShortLine(subscriptionName) + "」跳过 " +
                     std::to_string(result.skipped) + " 行：";
  int named = 0;
  for (std::size_t i = 0; i < result.reasons.size(); ++i) {
    const SkipReason& reason = result.reasons[i];
    if (i > 0) note += "；";
    note += oneShortLine(reason.reason) + "（" + std::to_string(reason.count) + " 行）";
    named += reason.count;
  }
  if (const int others = result.skipped - named; others > 0) {
    if (named > 0) note += "；";
    note += "无法识别或格式错误（" + std::to_string(others) + " 行）";
  }
  return note;
}

}  // namespace korvanta::app
