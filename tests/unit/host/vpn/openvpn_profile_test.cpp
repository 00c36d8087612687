// Reading an OpenVPN profile as OpenVPN does: words, blocks, the device line and the
// remotes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runner/vpn/openvpn_profile_lines.h"
#include "runner/vpn/openvpn_profile_scan.h"

namespace korvanta {
namespace {

using namespace std::string_literals;
using Words = std::vector<std::string>;

// An empty list and an absent one mean different things here. A blank or comment line yields
// Words{}, while a line that cannot be split yields nullopt.
struct WordsCase {
  const char* line;
  std::optional<Words> words;  // absent: OpenVPN refuses the line
};

TEST(OpenVpnProfileWords, SplitLikeOpenVpn) {
  // The closing quote ends a word, so "up"x gives two words. A backslash before a space, a double
  // quote or another backslash stands for that character, stays literal inside single quotes, and
  // makes the line fail before an ordinary letter, as in write\pid. The last row has 18 letters
  // and expects 16 words: the surplus is dropped and the line is still accepted.
  const std::vector<WordsCase> cases = {
      {"remote vpn.example 1194 udp", Words{"remote", "vpn.example", "1194", "udp"}},
      {"  \tverb\v3\f", Words{"verb", "3"}},
      {"# comment", Words{}},
      {"   ; comment", Words{}},
      {"", Words{}},
      {"auth SHA256 # trailing comment", Words{"auth", "SHA256"}},
      {"auth SHA256#not-a-comment", Words{"auth", "SHA256#not-a-comment"}},
      {"\"up\" '/bin/my script'", Words{"up", "/bin/my script"}},
      {"setenv X \"a \\\"quoted\\\" \\\\ word\"", Words{"setenv", "X", "a \"quoted\" \\ word"}},
      {"setenv X a\\ b", Words{"setenv", "X", "a b"}},
      {"setenv X 'back\\slash'", Words{"setenv", "X", "back\\slash"}},
      {"\\ up /x", Words{"up", "/x"}},
      {"\"up\"x", Words{"up", "x"}},
      {"write\\pid /tmp/x", std::nullopt},
      {"setenv X \"open", std::nullopt},
      {"setenv X 'open", std::nullopt},
      {"setenv X \\'", std::nullopt},
      {"a b c d e f g h i j k l m n o p q r",
       Words{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"}},
  };
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitProfileWords(c.line), c.words);
  }
}

// Flattens a line to one string so that a whole profile compares as a list. The comma after each
// word keeps word boundaries visible: "up /y" split in two reads "dir up,/y,", and unsplit it
// would read "dir up /y,".
std::string describe(const ProfileLine& line) {
  switch (line.kind) {
    case ProfileLine::Kind::Blank:
      return "blank";
    case ProfileLine::Kind::Unreadable:
      return "unreadable";
    case ProfileLine::Kind::BlockOpen:
      return "open " + line.block;
    case ProfileLine::Kind::BlockData:
      return "data " + line.block;
    case ProfileLine::Kind::BlockClose:
      return "close " + line.block;
    case ProfileLine::Kind::Directive: {
      std::string text = line.inConnection ? "conn " : "dir ";
      for (const std::string& word : line.words) text += word + ",";
      return text;
    }
  }
  // Every enumerator listed above returns, so this is reached only by a kind that has no case yet.
  return "?";
}

struct LinesCase {
  const char* name;
  // A std::string rather than a char pointer, because one profile holds a NUL byte that would
  // otherwise end it early.
  std::string profile;
  std::vector<std::string> lines;
};

TEST(OpenVpnProfileLines, BlocksEndWhereOpenVpnEndsThem) {
  // Text behind a closing tag is swallowed with it, so "</ca> up /x" yields no directive. Inside
  // <connection>, lines stay directives and a nested <ca> starts no data, which is why
  // </connection> still closes. The length limit lies between 254 characters, which are read, and
  // 255, which are not.
  const std::vector<LinesCase> cases = {
      {"InlineBlock",
       "<ca>\nup /x\n</ca>\n--up /y",
       {"open ca", "data ca", "close ca", "dir up,/y,"}},
      {"CloseTagAfterBlanksWithTrailingText",
       "<ca>\nA\n  \t</ca> up /x\nup /y\n",
       {"open ca", "data ca", "close ca", "dir up,/y,"}},
      {"CloseTagPrefix", "<ca>\n</ca>x\nup /y", {"open ca", "close ca", "dir up,/y,"}},
      {"OpenTagWithComment", "<key> # c\nK\n</key>", {"open key", "data key", "close key"}},
      {"QuotedOpenTag", "\"<key>\"\nK\n</key>", {"open key", "data key", "close key"}},
      {"TwoWordsOpenNoBlock", "<ca> x\nup /y", {"dir <ca>,x,", "dir up,/y,"}},
      {"StrayCloseTagOpensABlock", "</ca>\nup /y", {"open /ca", "data /ca"}},
      {"ConnectionLinesAreDirectives",
       "<connection>\nremote a 1\n<ca>\n</connection>\nup /y\n",
       {"open connection", "conn remote,a,1,", "open ca", "close connection", "dir up,/y,"}},
      {"LongAndNulLinesUnreadable",
       std::string("<ca>\n") + std::string(255, 'A') + "\n" + std::string(254, 'B') +
           "\n</ca>\nx\0y\n"s,
       {"open ca", "unreadable", "data ca", "close ca", "unreadable"}},
      {"LastLineWithoutFeed", "verb 3\r\nmute 2", {"dir verb,3,", "dir mute,2,"}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seen;
    // A final line feed adds no blank entry: profiles that end in one expect nothing after their
    // last line.
    for (const ProfileLine& line : ReadProfileLines(c.profile)) seen.push_back(describe(line));
    EXPECT_EQ(seen, c.lines);
  }
}

TEST(OpenVpnProfileScan, FindDevDirective) {
  // Just the exact words tun and tap count, in any letter case, and the answer is lower case.
  // Values such as tun0 or null are passed over and the search goes on, so "dev tun0" followed by
  // "dev tap" gives tap.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"client\nremote x\n", ""},
      {"dev tun\n", "tun"},
      {"  DEV\tTAP \r\n", "tap"},
      {"dev tun0\ndev tap\n", "tap"},
      {"dev null\ndev tun", "tun"},
      {"#dev tap\n;dev tap\ndev-type tap\ndevtun\n", ""},
      {"dev\n", ""},
      {"dev tap0\n", ""},
  };
  for (const auto& [profile, expected] : cases) {
    SCOPED_TRACE(profile);
    EXPECT_EQ(FindDevDirective(profile), expected);
  }
}

}  // namespace
}  // namespace korvanta
