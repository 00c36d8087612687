#include "app/base/protocols/skipped_lines_note.h"

#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"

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
  std::string note = fillArgs(translate("subscription", "订阅「%1」跳过 %2 行："),
                              {oneShortLine(subscriptionName), std::to_string(result.skipped)});
  const std::string separator = translate("subscription", "；");
  int named = 0;
  for (std::size_t i = 0; i < result.reasons.size(); ++i) {
    const SkipReason& reason = result.reasons[i];
    if (i > 0) note += separator;
    note += fillArgs(translate("subscription", "%1（%2 行）"),
                     {oneShortLine(reason.reason), std::to_string(reason.count)});
    named += reason.count;
  }
  if (const int others = result.skipped - named; others > 0) {
    if (named > 0) note += separator;
    note += fillArgs(translate("subscription", "无法识别或格式错误（%1 行）"),
                     {std::to_string(others)});
  }
  return note;
}

}  // namespace korvanta::app
