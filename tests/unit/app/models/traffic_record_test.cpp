#include "app/base/models/traffic_record.h"

#include <gtest/gtest.h>

namespace korvanta::app {
namespace {

TEST(TrafficRecordMap, TruncatesByteCountsAndRoundTrips) {
  const TrafficRecord record = TrafficRecord::fromMap(
      Json{{"date", 1700000000000}, {"bytesIn", 1024.9}, {"bytesOut", 7}});
  EXPECT_EQ(record.date, fromEpochMs(1700000000000));
  EXPECT_EQ(record.bytesIn, 1024);
  EXPECT_EQ(record.bytesOut, 7);
  EXPECT_EQ(record.toMap().dump(), R"({"date":1700000000000,"bytesIn":1024,"bytesOut":7})");
  EXPECT_EQ(TrafficRecord::fromMap(record.toMap()), record);
}

TEST(TrafficRecordMap, MissingOrMistypedValuesThrow) {
  const Json good{{"date", 1700000000000}, {"bytesIn", 1}, {"bytesOut", 2}};
  const struct {
    const char* key;
    Json value;  // null: remove the key
  } cases[] = {{"date", Json()},   {"date", 1.5},      {"date", "2024-01-01"},
               {"bytesIn", Json()}, {"bytesIn", "12"}, {"bytesOut", 1e300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value.dump());
    Json map = good;
    if (c.value.is_null())
      map.erase(c.key);
    else
      map[c.key] = c.value;
    EXPECT_ANY_THROW(TrafficRecord::fromMap(map));
  }
}

TEST(ServerTrafficMap, TruncatesNumbersIncludingTheTimeAndRoundTrips) {
  const ServerTraffic traffic = ServerTraffic::fromMap(Json{{"serverId", "n1"},
                                                            {"serverRemark", "香港 01"},
                                                            {"totalIn", 5e9},
                                                            {"totalOut", 12.7},
                                                            {"lastUsed", 1700000000000.9}});
  EXPECT_EQ(traffic.totalIn, 5'000'000'000);
  EXPECT_EQ(traffic.totalOut, 12);
  EXPECT_EQ(traffic.lastUsed, fromEpochMs(1700000000000));
  EXPECT_EQ(traffic.toMap().dump(),
            R"({"serverId":"n1","serverRemark":"香港 01","totalIn":5000000000,)"
            R"("totalOut":12,"lastUsed":1700000000000})");
  EXPECT_EQ(ServerTraffic::fromMap(traffic.toMap()), traffic);
}

TEST(ServerTrafficMap, MissingOrMistypedValuesThrow) {
  const Json good{{"serverId", "n1"}, {"serverRemark", "r"}, {"totalIn", 1}, {"totalOut", 2},
                  {"lastUsed", 3}};
  const struct {
    const char* key;
    Json value;  // null: remove the key
  } cases[] = {{"serverId", Json()}, {"serverId", 1},      {"serverRemark", Json()},
               {"totalIn", "1"},     {"totalOut", Json()}, {"lastUsed", Json()},
               {"lastUsed", "x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value.dump());
    Json map = good;
    if (c.value.is_null())
      map.erase(c.key);
    else
      map[c.key] = c.value;
    EXPECT_ANY_THROW(ServerTraffic::fromMap(map));
  }
}

}  // namespace
}  // namespace korvanta::app
