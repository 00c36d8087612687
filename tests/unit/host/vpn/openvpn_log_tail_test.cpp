// ReadLogTail: the end of openvpn.log as one line for an error message.

#include "runner/vpn/openvpn_log_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/platform/fake/fake_file_store.h"

namespace korvanta {
namespace {

// One log content with the most lines to take from its end and the single line expected back,
// joined with " | ".
struct TailCase {
  const char* name;
  std::string content;
  std::size_t lines;
  std::string tail;
};

std::string numberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Blank lines use up the line count: of the last three lines in "a\nb\n\n \r\nc\n" only c has
// text. The character case has 3 + 598 bytes, so a cut at 600 falls inside the character and its
// two leftover bytes must go too.
TEST(OpenVpnLogTail, LastLinesJoined) {
  const std::string longLine(700, 'x');
  const std::vector<TailCase> cases = {
      {"FewerLinesThanAsked", "a\r\nb  \n", 12, "a | b"},
      {"LastTwelve", numberedLines(20), 12,
       "line 9 | line 10 | line 11 | line 12 | line 13 | line 14 | line 15 | line 16 | "
       "line 17 | line 18 | line 19 | line 20"},
      {"UnterminatedLastLine", "a\nb", 12, "a | b"},
      {"EmptyLinesSkippedButCounted", "a\nb\n\n \r\nc\n", 3, "c"},
      {"TabsTrimmed", "a\t \r\n", 12, "a"},
      {"Empty", "", 12, ""},
      {"OnlyTheLast600Bytes", "first\n" + longLine + "\n", 12, std::string(600, 'x')},
      {"NoCutInsideACharacter", "\xE4\xBD\xA0" + std::string(598, 'y') + "\n", 12,
       std::string(598, 'y')},
  };
  FakeFileStore files;
  const std::filesystem::path file = "/in-memory/openvpn.log";
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    files.addFile(file, c.content);
    EXPECT_EQ(ReadLogTail(files, file, c.lines), c.tail);
  }
  EXPECT_EQ(ReadLogTail(files, "/in-memory/missing.log", 12), "");
  // The file still holds the last case's text, so the empty result comes from the failed read.
  files.failReads(file);
  EXPECT_EQ(ReadLogTail(files, file, 12), "");
}

}  // namespace
}  // namespace korvanta
