/*
 * Runs hand-written byte strings through the UTF-8 validator, then through the repair, whose
 * output is compared byte for byte or handed back to the validator.
 */
#include "channel/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanta {
namespace {

struct Utf8Case {
  const char* name;
  std::string text;
  bool valid;
};

TEST(Utf8Test, AcceptsExactlyWellFormedSequences) {
  // The explicit length 3 keeps the bytes after the NUL; built from the bare literal, the text
  // would end at "a".
  const Utf8Case cases[] = {
      {"empty", "", true},
      {"ascii with nul", std::string("a\0b", 3), true},
      {"two-byte", "\xC3\xA9", true},
      {"chinese", "\xE8\xBF\x9E\xE6\x8E\xA5", true},
      {"four-byte emoji", "\xF0\x9F\x98\x80", true},
      {"last code point", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation", "\x80", false},
      {"overlong two-byte", "\xC0\xAF", false},
      {"overlong C1 lead", "\xC1\xBF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"overlong four-byte", "\xF0\x80\x80\xAF", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"F5 lead", "\xF5\x80\x80\x80", false},
      {"truncated three-byte", "\xE8\xBF", false},
      {"bad continuation", "\xC3\x28", false},
      {"FF byte", "a\xFF", false},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidUtf8(c.text), c.valid);
  }
}

TEST(Utf8Test, RepairReplacesEachBadByteAndKeepsTheRest) {
  // The literals are split because a "b" right after \xFF or \xBD would be read as part of the hex
  // escape.
  EXPECT_EQ(toValidUtf8("a\xFF" "b\xE8\xBF\x9E"), "a\xEF\xBF\xBD" "b\xE8\xBF\x9E");
  // A cut-off sequence yields one U+FFFD per byte, not one per sequence: two bytes in, six out.
  EXPECT_EQ(toValidUtf8("\xE8\xBF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(isValidUtf8(toValidUtf8("\xC0\xAF\xED\xA0\x80\xF4\x90")));
}

}  // namespace
}  // namespace korvanta
