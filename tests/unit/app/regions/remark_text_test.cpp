/*
 * Checks the remark helpers that cut a prefix, map case and count, all of which work in characters
 * and leave non-ASCII letters as they are.
 */
#include "app/base/nodes/remark_text.h"

#include <gtest/gtest.h>

namespace korvanta::app {
namespace {

TEST(RemarkText, FirstCharactersNeverSplitAMultiByteSequence) {
  const struct {
    const char* name;
    std::string_view remark;
    std::string_view prefix;
  } cases[] = {
      {"ascii", "Q7q7Q7q7", "Q7q7Q7"},
      {"shorter than six", "abc", "abc"},
      {"empty", "", ""},
      {"three-byte characters", "火星节点一号二号", "火星节点一号"},
      {"four-byte characters", "🚀🚀🚀🚀🚀🚀🚀", "🚀🚀🚀🚀🚀🚀"},
      {"mixed", "a火b星c节d", "a火b星c节"},
      // Malformed input: stray bytes count as characters, nothing is read past the end.
      {"stray bytes", "\xff\xfe\x80" "abcdefg", "\xff\xfe\x80" "abcd"},
      {"cut sequence at the end", "ab\xe7\x81", "ab\xe7\x81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit is six characters, not bytes: "火星节点一号" is 18 bytes long and comes back whole.
    EXPECT_EQ(text::firstCharacters(c.remark, 6), c.prefix);
  }
}

TEST(RemarkText, CaseMappingTouchesOnlyAscii) {
  EXPECT_EQ(text::asciiLower("Hong KONG 香港 ÄÖ"), "hong kong 香港 ÄÖ");
  EXPECT_EQ(text::asciiUpper("q7 火星ab äö"), "Q7 火星AB äö");
  // Two CJK characters, a space and five letters make 8, although the text takes 12 bytes.
  EXPECT_EQ(text::characterCount("日本 tokyo"), 8u);
}

}  // namespace
}  // namespace korvanta::app
