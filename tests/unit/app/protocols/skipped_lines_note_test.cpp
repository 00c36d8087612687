/*
 * Checks the one-line note about skipped subscription lines. The first test runs whole bodies
 * through parseSubscriptionCounted and hands the result to skippedLinesNote; the other two fill a
 * SubscriptionParseResult by hand to control the length and content of the reason text. Expected
 * notes are compared word for word, so rewording a reason in the parser breaks them as well.
 */
#include "app/base/protocols/skipped_lines_note.h"

#include <gtest/gtest.h>

namespace korvanta::app {
namespace {

TEST(SkippedLinesNote, NamesEachReasonWithItsCount) {
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  };
  // Lines without a named reason are what the reason counts leave over, 2 - 1 = 1 in the last row,
  // and they are listed last even when they came first in the body.
  const Case cases[] = {
      {"nothing skipped",
       "trojan://secret@198.51.100.4:443#ok\n# a comment\n\n", ""},
      {"reasons in first-seen order",
       "vless://6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01@198.51.100.2:443?type=http#a\n"
       "ss://YWVzLTI1Ni1nY206cGFzcw@198.51.100.3:8388?plugin=obfs-local#b\n"
       "trojan://secret@198.51.100.4:443?type=h2#c\n"
       "vless://6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01@198.51.100.5:443?type=http#d\n",
       "订阅「机场」跳过 4 行：不支持的传输方式 http（当前 Xray 内核已移除）（2 行）；"
       "不支持的 Shadowsocks 插件 obfs-local（Xray 内核无法承载）（1 行）；"
       "不支持的传输方式 h2（当前 Xray 内核已移除）（1 行）"},
      {"lines without a named reason",
       "no scheme at all\ntrojan://secret@198.51.100.4:443?type=quic#q\n",
       "订阅「机场」跳过 2 行：不支持的传输方式 quic（当前 Xray 内核已移除）（1 行）；"
       "无法识别或格式错误（1 行）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(skippedLinesNote("机场", ProtocolParser::parseSubscriptionCounted(c.body)),
              c.expected);
  }
}

// What a subscription quotes cannot break the log into lines or flood it.
TEST(SkippedLinesNote, QuotedTextStaysOneShortLine) {
  SubscriptionParseResult result;
  result.skipped = 1;
  result.reasons = {{"XHTTP mode 无效: " + std::string(500, 'x') + "\n伪造的一行", 1}};
  const std::string note = skippedLinesNote("名\r\n字", result);

  EXPECT_EQ(note.find('\n'), std::string::npos);
  EXPECT_EQ(note.find('\r'), std::string::npos);
  // Each control character becomes one blank, so CR LF leaves two.
  EXPECT_NE(note.find("订阅「名  字」"), std::string::npos) << note;
  EXPECT_LT(note.size(), 200u);
  EXPECT_NE(note.find("…（1 行）"), std::string::npos) << note;
}

TEST(SkippedLinesNote, CutsLongTextAtACharacterBoundary) {
  auto repeated = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  SubscriptionParseResult result;
  result.skipped = 1;
  result.reasons = {{"x" + repeated("插", 60), 1}};  // 1 + 60 * 3 bytes
  // With 26 of the three-byte characters the text has 79 bytes, still under 80, so the 27th is
  // kept and it ends at 82.
  const std::string note = skippedLinesNote("n", result);
  // Characters are kept while fewer than 80 bytes are: "x" and 27 three-byte ones.
  EXPECT_EQ(note, "订阅「n」跳过 1 行：x" + repeated("插", 27) + "…（1 行）");
}

}  // namespace
}  // namespace korvanta::app
