/*
 * Checks how the core's output is cut into lines, how access lines are recognised and how repeated
 * ones are held back. Raw chunks become lines in OutputLines, ParseAccessLine takes the source and
 * port part out of a line, and XrayLogThrottle returns the lines to forward, possibly none. The
 * throttle gets the time in milliseconds as an argument, so the tests move through its buckets
 * without sleeping. It keeps its counts between calls, which is why each test builds a new one and
 * the order of calls matters.
 */
#include "runner/vpn/xray_log_throttle.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runner/vpn/output_lines.h"

namespace korvanta {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kCountLine = "[vpn] XrayService LogLoop emitLine count=1 logCallback_=set";

// The timestamp in the text is fixed on purpose: the bucket comes from the time given to emitLine,
// so the same string can be repeated at different times.
std::string accessLine(const std::string& source,
                       const std::string& target = "tcp:example.com:443") {
  return "2026/01/05 10:00:00 from " + source + " accepted " + target;
}

// The source is the first word after " from ", so "srcaccepted x" gives "srcaccepted". The port
// part runs from the last colon to the end and is empty when the target has no colon.
TEST(ParseAccessLineTest, FindsSourceAndPortPart) {
  struct Case {
    const char* line;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      {"2026/01/05 from 10.0.0.2:5000 accepted tcp:example.com:443",
       std::pair<std::string, std::string>{"10.0.0.2:5000", ":443"}},
      // A ']' after the last colon: no port part.
      {"2026/01/05 from 10.0.0.2:5000 accepted tcp:example.com:443 [tun-in -> proxy]",
       std::pair<std::string, std::string>{"10.0.0.2:5000", ""}},
      {"from x accepted y", std::nullopt},      // " from " needs a character before it
      {"a from  accepted b", std::nullopt},     // empty source
      {"a accepted b from c d", std::nullopt},  // wrong order
      {"a from src accepted", std::nullopt},    // no " accepted " with its trailing space
      {"a from srcaccepted x accepted y", std::pair<std::string, std::string>{"srcaccepted", ""}},
      {"Xray 1.8.0 started", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<AccessLine> parsed = ParseAccessLine(c.line);
    // This has to be an ASSERT: if only the parse succeeded, reading c.expected below would
    // dereference an empty optional.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->source, c.expected->first);
      EXPECT_EQ(parsed->portPart, c.expected->second);
    }
  }
}

TEST(XrayLogThrottleTest, OtherLinesPassAndTheFirstLineIsCounted) {
  XrayLogThrottle throttle;
  EXPECT_EQ(throttle.emitLine("Xray 1.8.0 started", 0), (Lines{kCountLine, "Xray 1.8.0 started"}));
  EXPECT_EQ(throttle.emitLine("another", 0), (Lines{"another"}));
}

// The bucket is the time divided by 5000: 10'000 and 14'999 both fall in 2, and 15'000 starts 3.
// The target's host is not part of the key, so other.org on port 443 is held back as a repeat of
// example.com.
TEST(XrayLogThrottleTest, AccessLinesPassOncePerSourcePortAndBucket) {
  XrayLogThrottle throttle;
  // Uses up the count line that accompanies the first line, so the expectations below hold access
  // lines alone.
  throttle.emitLine("first", 0);
  const std::string a = accessLine("10.0.0.2:5000");
  const std::string b = accessLine("10.0.0.3:5000");
  EXPECT_EQ(throttle.emitLine(a, 10'000), Lines{a});
  EXPECT_EQ(throttle.emitLine(a, 14'999), Lines{});   // same five-second bucket
  EXPECT_EQ(throttle.emitLine(b, 14'999), Lines{b});  // another source
  const std::string samePortOtherTarget = accessLine("10.0.0.2:5000", "tcp:other.org:443");
  EXPECT_EQ(throttle.emitLine(samePortOtherTarget, 14'000), Lines{});
  const std::string otherPort = accessLine("10.0.0.2:5000", "tcp:example.com:80");
  EXPECT_EQ(throttle.emitLine(otherPort, 14'000), Lines{otherPort});
  EXPECT_EQ(throttle.emitLine(a, 15'000), Lines{a});  // next bucket
}

TEST(XrayLogThrottleTest, EveryTwoHundredAccessLinesGiveOneSummaryAndAFreshWindow) {
  XrayLogThrottle throttle;
  throttle.emitLine("first", 0);
  const std::string a = accessLine("10.0.0.2:5000");
  const std::string b = accessLine("10.0.0.9:7000");
  Lines forwarded;
  // Even turns send a and odd ones b, giving 100 and 99 lines. Just the first of each is
  // forwarded, yet the held-back ones still count towards the 200.
  for (int i = 0; i < 199; ++i) {
    for (const std::string& out : throttle.emitLine(i % 2 == 0 ? a : b, 1000))
      forwarded.push_back(out);
  }
  EXPECT_EQ(forwarded, (Lines{a, b}));
  // The 200th: b has been seen 99 times, so the summary names it with 100.
  EXPECT_EQ(
      throttle.emitLine(b, 1000),
      (Lines{"[vpn] xray log throttled 200 lines in last window (e.g. 10.0.0.9:7000 :443 x100)"}));
  // The window is empty again: the same line in the same bucket passes.
  EXPECT_EQ(throttle.emitLine(a, 1000), Lines{a});
}

// These are not access lines, so none is held back and the count covers every line given to the
// throttle.
TEST(XrayLogThrottleTest, ACountLineEveryThousandLines) {
  XrayLogThrottle throttle;
  std::size_t countLines = 0;
  for (int i = 0; i < 2000; ++i) {
    for (const std::string& out : throttle.emitLine("line", 0)) {
      countLines += out.starts_with("[vpn] XrayService LogLoop emitLine count=");
    }
  }
  EXPECT_EQ(countLines, 3u);  // lines 1, 1000 and 2000
}

TEST(OutputLinesTest, SplitsChunksIntoLinesAndKeepsTheRest) {
  OutputLines lines;
  EXPECT_EQ(lines.append("one\r\ntw"), Lines{"one"});
  // The held "tw" is completed to "two", and the empty line is kept as a line. The trailing
  // carriage return stays pending because it is dropped only once its newline arrives, here in the
  // next chunk.
  EXPECT_EQ(lines.append("o\n\nthree\r"), (Lines{"two", ""}));
  EXPECT_EQ(lines.pending(), "three\r");
  EXPECT_EQ(lines.append("\n"), Lines{"three"});
  EXPECT_EQ(lines.append("a\r\r\n"), Lines{"a\r"});  // only one carriage return goes
  EXPECT_EQ(lines.pending(), "");
}

}  // namespace
}  // namespace korvanta
