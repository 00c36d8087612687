// The traffic counters of OpenVPN's "status 2" answer and how they become figures.

#include "runner/vpn/openvpn_status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvanta {
namespace {

// What Debian's OpenVPN 2.6 answers as a client.
const std::string kClientReply =
    "OpenVPN STATISTICS\r\nUpdated,2024-01-01 10:00:00\r\nTUN/TAP read bytes,96\r\n"
    "TUN/TAP write bytes,48\r\nTCP/UDP read bytes,2064\r\nTCP/UDP write bytes,2074\r\n"
    "Auth read bytes,48\r\nEND\r\n";

// One reply and what must come out of it. nullopt stands for no figures at all: a single readable
// counter is not enough, as OneMissing shows.
struct ReplyCase {
  const char* name;
  std::string reply;
  std::optional<StatusCounters> counters;
};

// The labels decide which counter is which, not their order: BareLineFeeds sends write 7 before
// read 9 and must give {9, 7}, received bytes first. A label counts only at the start of a line.
TEST(OpenVpnStatusCounters, ReadOnlyWholeLines) {
  // Largest is the top of a signed 64-bit integer, and one more must be refused, not wrapped.
  // CutOffNumber ends in "20" without a line feed, so more digits may still be on their way and it
  // must not be read as 20.
  const std::vector<ReplyCase> cases = {
      {"ClientReply", kClientReply, StatusCounters{2064, 2074}},
      {"AfterNotifications",
       ">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,203.0.113.5,1194,,\r\n" + kClientReply,
       StatusCounters{2064, 2074}},
      {"TwoAnswersTheLaterCounts",
       kClientReply + "OpenVPN STATISTICS\r\nTCP/UDP read bytes,3000\r\n"
                      "TCP/UDP write bytes,4000\r\nEND\r\n",
       StatusCounters{3000, 4000}},
      {"BareLineFeeds", "TCP/UDP write bytes,7\nTCP/UDP read bytes,9\n", StatusCounters{9, 7}},
      {"Zero", "TCP/UDP read bytes,0\r\nTCP/UDP write bytes,0\r\n", StatusCounters{0, 0}},
      {"Largest", "TCP/UDP read bytes,9223372036854775807\nTCP/UDP write bytes,1\n",
       StatusCounters{9223372036854775807, 1}},
      {"Overflow", "TCP/UDP read bytes,9223372036854775808\nTCP/UDP write bytes,1\n", std::nullopt},
      {"CutOffNumber", "TCP/UDP read bytes,2064\r\nTCP/UDP write bytes,20", std::nullopt},
      {"OneMissing", "TCP/UDP read bytes,2064\r\n", std::nullopt},
      {"Negative", "TCP/UDP read bytes,-5\nTCP/UDP write bytes,1\n", std::nullopt},
      {"NotANumber", "TCP/UDP read bytes,12x\nTCP/UDP write bytes,1\n", std::nullopt},
      {"Empty", "TCP/UDP read bytes,\nTCP/UDP write bytes,1\n", std::nullopt},
      {"NotAtLineStart", "xTCP/UDP read bytes,5\nTCP/UDP write bytes,1\n", std::nullopt},
      {"Nothing", "", std::nullopt},
      {"PasswordPrompt", ">PASSWORD:Need 'Auth' username/password\r\n", std::nullopt},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadStatusCounters(c.reply), c.counters);
  }
}

TEST(OpenVpnStatusCounters, ReplyIsCompleteWithItsEndLineOrAnError) {
  // Cutting the last two characters leaves "END" without its line end, which is not complete yet.
  // When a finished answer is followed by a new heading, the newest answer decides, so the whole
  // is incomplete again.
  const std::vector<std::pair<std::string, bool>> cases = {
      {kClientReply, true},
      {kClientReply.substr(0, kClientReply.size() - 2), false},
      {"OpenVPN STATISTICS\nTCP/UDP read bytes,1\nEND\n", true},
      // The end of "state on all" before the statistics does not count.
      {"1700000000,CONNECTING,,,,,,\r\nEND\r\nOpenVPN STATISTICS\r\nTUN/TAP read bytes,96\r\n",
       false},
      {kClientReply + "OpenVPN STATISTICS\r\nUpdated,x\r\n", false},
      {"ERROR: unknown command, enter 'help' for more options\r\n", true},
      {">INFO:OpenVPN Management Interface Version 5\r\n", false},
      {"", false},
  };
  for (const auto& [received, complete] : cases) {
    SCOPED_TRACE(received);
    EXPECT_EQ(StatusReplyComplete(received), complete);
  }
}

TEST(OpenVpnStatusCounters, FirstSampleSetsTotalsOnlyThenGrowthIsPerSecond) {
  TrafficStats stats;
  stats.bytesInPerSec = 7;  // left as it was by the first sample
  stats.bytesOutPerSec = 8;
  StatusCounters previous;

  // previous has not held a sample yet. Taking it as zero would show 1000 and 2000 as one second's
  // traffic, so only the totals and previous are set.
  ApplyStatusCounters(stats, previous, {1000, 2000});
  EXPECT_EQ(stats.bytesIn, 1000);
  EXPECT_EQ(stats.bytesOut, 2000);
  EXPECT_EQ(stats.bytesInPerSec, 7);
  EXPECT_EQ(stats.bytesOutPerSec, 8);
  EXPECT_EQ(previous, (StatusCounters{1000, 2000}));

  // 1500 - 1000 gives 500 and 2100 - 2000 gives 100. No elapsed time is passed in, so these are
  // per-second figures only when the samples are a second apart.
  ApplyStatusCounters(stats, previous, {1500, 2100});
  EXPECT_EQ(stats.bytesInPerSec, 500);
  EXPECT_EQ(stats.bytesOutPerSec, 100);
  EXPECT_EQ(stats.bytesIn, 1500);

  // OpenVPN restarted its counters (a reconnect): no negative rates.
  ApplyStatusCounters(stats, previous, {200, 2300});
  // 200 is below the former 1500, so the rate is 0 instead of -1300 while the total follows the
  // new count. The directions are judged separately: outgoing still grew by 2300 - 2100 = 200.
  EXPECT_EQ(stats.bytesInPerSec, 0);
  EXPECT_EQ(stats.bytesOutPerSec, 200);
  EXPECT_EQ(stats.bytesIn, 200);
}

}  // namespace
}  // namespace korvanta
