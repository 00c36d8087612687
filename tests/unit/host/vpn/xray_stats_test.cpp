/*
 * Checks the two steps that turn the printed answer of a statistics query into traffic figures.
 * ParseStatsTotals reads the JSON text and gives the downlink and uplink sums over the inbound
 * counters, or nothing when the text as a whole is unusable. ApplyStatsTotals stores such sums in
 * a TrafficStats, derives the per-second figures from the growth since the previous sums, and then
 * replaces those with the new ones. The caller keeps both objects from one query to the next and
 * clears the per-second figures before each call.
 */
#include "runner/vpn/xray_stats.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace korvanta {
namespace {

// What the real core prints: four-space indent, numeric values, a counter at 0 without
// "value", and counters of the API inbound and of outbounds that must not count.
constexpr const char* kRealCoreOutput = R"({
    "stat": [
        {
            "name": "inbound>>>tun-in>>>traffic>>>uplink",
            "value": 300
        },
        {
            "name": "inbound>>>tun-in>>>traffic>>>downlink",
            "value": 1200
        },
        {
            "name": "inbound>>>api>>>traffic>>>downlink",
            "value": 777
        },
        {
            "name": "outbound>>>proxy>>>traffic>>>downlink",
            "value": 5000
        },
        {
            "name": "inbound>>>socks-in>>>traffic>>>uplink"
        }
    ]
}
)";

// Zero totals and no totals are different results. "{}" is a valid answer in which nothing was
// counted and gives {0, 0}, while an error text gives nullopt, so that the caller can keep the
// figures it has.
struct ParseCase {
  const char* name;
  std::string output;
  std::optional<StatsTotals> expected;  // {downlink, uplink}; absent: unparsable
};

class ParseStatsTotalsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseStatsTotalsTest, SumsTheTunnelInboundCounters) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(ParseStatsTotals(c.output), c.expected);
}

// The sums stop at this value. Two downlink counters of 9223372036854775807 stay there and do not
// wrap round to -2, and a single uplink of 18446744073709551615, too large for a signed 64-bit
// number, is cut down to it as well.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The rows separate a bad counter from a bad document. "n/a" and 1.5 drop only their own counters,
// so the 1200 beside them still counts, whereas cut-off JSON or a "stat" that is no list gives
// nullopt. In the real output the downlink must be 1200: with the API inbound it would be 1977.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ParseStatsTotalsTest,
    ::testing::Values(
        ParseCase{"RealCorePrettyNumeric", kRealCoreOutput, StatsTotals{1200, 300}},
        ParseCase{"CounterWithoutValueIsZero",
                  R"({"stat":[{"name":"inbound>>>tun-in>>>traffic>>>uplink"},
                              {"name":"inbound>>>tun-in>>>traffic>>>downlink","value":1200}]})",
                  StatsTotals{1200, 0}},
        ParseCase{"NoCountersAtAll", "{}", StatsTotals{0, 0}},
        ParseCase{"CompactQuotedValues",
                  R"({"stat":[{"name":"inbound>>>tun-in>>>traffic>>>uplink","value":"300"},)"
                  R"({"name":"inbound>>>tun-in>>>traffic>>>downlink","value":"1200"}]})",
                  StatsTotals{1200, 300}},
        ParseCase{"SeveralInboundsAreSummed",
                  R"({"stat":[{"name":"inbound>>>tun-in>>>traffic>>>uplink","value":300},
                              {"name":"inbound>>>socks-in>>>traffic>>>uplink","value":20},
                              {"name":"inbound>>>http-in>>>traffic>>>downlink","value":5}]})",
                  StatsTotals{5, 320}},
        ParseCase{"UnreadableValueSkipsOnlyThatCounter",
                  R"({"stat":[{"name":"inbound>>>tun-in>>>traffic>>>uplink","value":"n/a"},
                              {"name":"inbound>>>tun-in>>>traffic>>>downlink","value":"1200"},
                              {"name":"inbound>>>x>>>traffic>>>uplink","value":1.5}]})",
                  StatsTotals{1200, 0}},
        ParseCase{"OtherNamesIgnored",
                  R"({"stat":[{"name":"user>>>a@b>>>traffic>>>uplink","value":9},
                              {"name":"inbound>>>tun-in>>>traffic>>>sideways","value":9},
                              {"name":"inbound>>>tun-in>>>uplink","value":9},
                              {"value":9}, 42, {"name":7,"value":9}]})",
                  StatsTotals{0, 0}},
        ParseCase{
            "HugeValuesSaturate",
            R"({"stat":[{"name":"inbound>>>a>>>traffic>>>downlink","value":9223372036854775807},
                              {"name":"inbound>>>b>>>traffic>>>downlink","value":"9223372036854775807"},
                              {"name":"inbound>>>c>>>traffic>>>uplink","value":18446744073709551615}]})",
            StatsTotals{kMax, kMax}},
        ParseCase{"ErrorTextFromTheApiClient", "failed to dial 127.0.0.1:10085: connection refused",
                  std::nullopt},
        ParseCase{"TruncatedJson", R"({"stat":[{"name":"inbound>>>tun-in>>>traffic>>>uplink",)",
                  std::nullopt},
        ParseCase{"StatIsNotAList", R"({"stat":5})", std::nullopt},
        ParseCase{"NotAnObject", R"([{"name":"inbound>>>tun-in>>>traffic>>>uplink","value":1}])",
                  std::nullopt},
        ParseCase{"Empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// The per-second figures over a sequence of queries, as the monitor runs them: it sets
// both per-second figures to 0 before every query.
TEST(ApplyStatsTotalsTest, PerSecondFiguresFollowTheGrowthBetweenQueries) {
  // The expected figures are bytes in, bytes out and the two per-second values in the same order;
  // downlink counts as in and uplink as out. The last field stays 0 throughout.
  struct Step {
    StatsTotals query;
    TrafficStats expected;
  };
  // The second query gives 1700 - 1200 = 500 and 340 - 300 = 40. The fall from 1700 to 100 gives 0
  // and not -1600, and the next query is measured from the new low: 150 - 100 = 50.
  const Step steps[] = {
      // The first query of a fresh backend sets the totals but no per-second figures.
      {{1200, 300}, {1200, 300, 0, 0, 0}},
      {{1700, 340}, {1700, 340, 500, 40, 0}},
      {{1700, 340}, {1700, 340, 0, 0, 0}},
      // A restarted core counts from 0 again: never a negative figure.
      {{100, 10}, {100, 10, 0, 0, 0}},
      {{150, 10}, {150, 10, 50, 0, 0}},
  };
  // Both live across all steps. A default StatsTotals means that there was no query yet, and the
  // first 1200 bytes must not appear as the growth of one second.
  TrafficStats stats;
  StatsTotals previous;
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("query " + std::to_string(index++));
    stats.bytesInPerSec = 0;
    stats.bytesOutPerSec = 0;
    ApplyStatsTotals(stats, previous, step.query);
    EXPECT_EQ(stats, step.expected);
    // The new totals have to be taken over even after a fall. Otherwise the step to 150 would
    // still be compared with 1700 and show no growth.
    EXPECT_EQ(previous, step.query);
  }
}

TEST(ApplyStatsTotalsTest, ExtremeTotalsDoNotOverflow) {
  TrafficStats stats;
  // The distance from the smallest 64-bit value to kMax is about twice what the type can hold, and
  // signed overflow is undefined in C++. The growth therefore has to be capped at kMax without
  // computing the plain difference first. The uplink goes from 1 to 1 and gives 0.
  StatsTotals previous{std::numeric_limits<std::int64_t>::min(), 1};
  ApplyStatsTotals(stats, previous, StatsTotals{kMax, 1});
  EXPECT_EQ(stats.bytesInPerSec, kMax);
  EXPECT_EQ(stats.bytesOutPerSec, 0);
}

}  // namespace
}  // namespace korvanta
