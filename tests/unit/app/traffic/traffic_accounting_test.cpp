/*
 * Feeds finished connections into the two traffic summaries, one record per local day and one
 * total per node, and checks what each list holds afterwards. Both functions change the caller's
 * vector in place, so the order of the calls is part of each case. Times are built as local
 * wall-clock times because the day a connection counts for is a local one.
 */
#include "app/base/models/traffic_accounting.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

namespace korvanta::app {
namespace {

// A local wall-clock time, so the day boundaries under test are the machine's own.
DateTime localTime(int year, int month, int day, int hour, int minute = 0) {
  // tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2. The -1 lets
  // mktime work out whether daylight saving time applies on that date.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

ConnectionTraffic connection(DateTime endedAt, std::int64_t in, std::int64_t out,
                             std::string id = "node-1", std::string remark = "Tokyo 01") {
  return ConnectionTraffic{std::move(id), std::move(remark), in, out, endedAt};
}

TEST(TrafficHistory, ConnectionsOfOneLocalDayShareOneRecordAtMidnight) {
  std::vector<TrafficRecord> history;
  addToHistory(history, connection(localTime(2026, 3, 4, 0, 5), 100, 10));
  // 23:59 is still the same local day; grouping by UTC days could split these two connections on
  // many machines.
  addToHistory(history, connection(localTime(2026, 3, 4, 23, 59), 50, 5));

  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].date, localTime(2026, 3, 4, 0));
  EXPECT_EQ(history[0].bytesIn, 150);
  EXPECT_EQ(history[0].bytesOut, 15);
}

// The days arrive as 6, 4, 5 with 1, 2 and 3 bytes, so date order reads 2, 3, 1.
TEST(TrafficHistory, NewDaysAreInsertedInDateOrder) {
  std::vector<TrafficRecord> history;
  addToHistory(history, connection(localTime(2026, 3, 6, 12), 1, 1));
  addToHistory(history, connection(localTime(2026, 3, 4, 12), 2, 2));
  addToHistory(history, connection(localTime(2026, 3, 5, 12), 3, 3));

  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].bytesIn, 2);
  EXPECT_EQ(history[1].bytesIn, 3);
  EXPECT_EQ(history[2].bytesIn, 1);
}

// The history keeps a year: records more than that older than the newest day go.
TEST(TrafficHistory, RecordsOlderThanAYearArePruned) {
  std::vector<TrafficRecord> history{
      TrafficRecord{localTime(2025, 3, 1, 0), 1, 1},   // older than a year by then
      TrafficRecord{localTime(2025, 3, 10, 0), 2, 2},  // within the year
  };
  // From the new day, 6 March 2026, the first record lies 370 days back and goes, while the second
  // lies 361 days back and stays.
  addToHistory(history, connection(localTime(2026, 3, 6, 12), 3, 3));

  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].bytesIn, 2);
  EXPECT_EQ(history[1].bytesIn, 3);
}

TEST(TrafficHistory, NegativeCountsAddNothingAndHugeTotalsSaturate) {
  std::vector<TrafficRecord> history{
      TrafficRecord{localTime(2026, 3, 4, 0), std::numeric_limits<std::int64_t>::max() - 1, 7}};
  // Adding 10 to a total one below the maximum would overflow, so it stops at the maximum; the -5
  // counts as 0 and leaves 7.
  addToHistory(history, connection(localTime(2026, 3, 4, 9), 10, -5));

  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].bytesIn, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(history[0].bytesOut, 7);
}

TEST(ServerTotals, AccumulatePerNodeAndKeepTheLatestRemarkAndUse) {
  std::vector<ServerTraffic> totals;
  const auto first = localTime(2026, 3, 4, 9);
  const auto later = localTime(2026, 3, 5, 9);
  addToServerTotals(totals, connection(later, 10, 1, "a", "Old name"));
  // This connection ended earlier but is added second: the remark follows the order of the calls,
  // while lastUsed keeps the latest end time. The byte counts add up either way, 10 + 5 in and 1 +
  // 2 out.
  addToServerTotals(totals, connection(first, 5, 2, "a", "New name"));
  addToServerTotals(totals, connection(first, 7, 3, "b", "Other"));

  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals[0].serverId, "a");
  EXPECT_EQ(totals[0].serverRemark, "New name");
  EXPECT_EQ(totals[0].totalIn, 15);
  EXPECT_EQ(totals[0].totalOut, 3);
  EXPECT_EQ(totals[0].lastUsed, later);  // an older connection does not move it back
  EXPECT_EQ(totals[1].totalIn, 7);
}

TEST(ServerTotals, ConnectionWithoutNodeIdIsNotCountedPerNode) {
  std::vector<ServerTraffic> totals;
  addToServerTotals(totals, connection(localTime(2026, 3, 4, 9), 10, 1, ""));
  EXPECT_TRUE(totals.empty());
}

}  // namespace
}  // namespace korvanta::app
