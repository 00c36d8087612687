// The traffic statistics and run log screens: bars and labels from the stored daily
// history, the per-node totals, the current connection's figures, and the run log fed by
// the host's log events with copy and clear.
#include "tests/ui/support/ui_harness.h"

#include <cstdint>
#include <ctime>

#include "app/base/models/traffic_accounting.h"
#include "app/state/traffic_notifiers.h"
#include "channel/standard_method_codec.h"
#include "runner/vpn/vpn_event_poster.h"
#include "statistics_view_model.h"

namespace korvanta::ui_test {
namespace {

using app::DateTime;
using app::TrafficRecord;

constexpr std::int64_t kMiB = 1048576;

// Noon local time on the given day, so no time zone moves it to a neighbouring date.
DateTime localNoon(int year, int month, int day) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = 12;
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

// The chart is the last seven days up to today, whatever the history holds before them:
// the first week ever recorded must not hold it.
TEST(StatisticsBars, TheLatestSevenDaysWithEmptyDaysAsZero) {
  const DateTime today = localNoon(2024, 10, 3);
  std::vector<TrafficRecord> history;
  for (int day = 1; day <= 7; ++day) history.push_back({localNoon(2024, 3, day), kMiB, kMiB});
  history.push_back({localNoon(2024, 9, 28), kMiB, kMiB / 2});  // 1.5 MiB, five days back
  history.push_back({localNoon(2024, 10, 3), 3 * kMiB, kMiB});   // today: 4 MiB
  history.push_back({localNoon(2024, 10, 4), 9 * kMiB, 0});      // after today: not drawn

  const std::vector<app::TrafficBar> bars = app::trafficBars(history, today);
  ASSERT_EQ(bars.size(), 7u);
  const char* labels[] = {"9/27", "9/28", "9/29", "9/30", "10/1", "10/2", "10/3"};
  const double values[] = {0, 1.5, 0, 0, 0, 0, 4};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bars[i].position, i);
    EXPECT_EQ(bars[i].label, labels[i]) << "no leading zeros";
    EXPECT_DOUBLE_EQ(bars[i].mebibytes, values[i]);
  }

  const auto none = app::trafficBars({}, today);
  ASSERT_EQ(none.size(), 7u);
  EXPECT_DOUBLE_EQ(none[6].mebibytes, 0);
  // Counters near the 64-bit limit must not wrap around into a negative bar.
  const auto huge = app::trafficBars({{today, INT64_MAX, INT64_MAX}}, today);
  EXPECT_GT(huge[6].mebibytes, 1e13);
}

// Adds one finished connection on the given day, the way the app records traffic.
void recordDay(UiHarness& ui, DateTime day, std::int64_t bytesIn, std::int64_t bytesOut,
               const std::string& node) {
  app::ConnectionTraffic traffic{.serverId = node + "-id", .serverRemark = node,
                                 .bytesIn = bytesIn, .bytesOut = bytesOut, .endedAt = day};
  ui.container->trafficHistory().record(traffic);
  ui.container->serverTraffic().record(traffic);
}

double barHeight(UiHarness& ui, int position) {
  return ui.property("statisticsBarRect-" + QString::number(position), "height").toDouble();
}

TEST(StatisticsScreen, EmptyStoreAndADisconnectedState) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/statistics");
  ASSERT_NE(ui.find("statisticsPage"), nullptr);
  EXPECT_EQ(ui.text("statisticsDuration"), "00:00");
  EXPECT_EQ(ui.text("statisticsBytesIn"), "0 B");
  EXPECT_EQ(ui.text("statisticsBytesOut"), "0 B");
  EXPECT_EQ(ui.text("statisticsHistoryEmpty"), "暂无历史");
  EXPECT_EQ(ui.text("statisticsServersEmpty"), "暂无记录");
  EXPECT_FALSE(ui.exists("statisticsChart"));
}

TEST(StatisticsScreen, BarsAndNodeTotalsFollowTheRecords) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/statistics");
  ASSERT_NE(ui.find("statisticsPage"), nullptr);

  // Noon of the day `back` days before today.
  const auto daysAgo = [](int back) {
    return app::startOfLocalDay(DateTime::clock::now()) - std::chrono::hours(24 * back - 12);
  };
  recordDay(ui, daysAgo(6), kMiB, kMiB / 2, "香港 HK 01");  // 1.5 MiB
  recordDay(ui, daysAgo(5), 2 * kMiB, kMiB, "Japan Tokyo 02");  // 3 MiB
  recordDay(ui, daysAgo(0), 4 * kMiB, 2 * kMiB, "香港 HK 01");  // 6 MiB
  ASSERT_NE(ui.find("statisticsChart"), nullptr);
  ui.settle(400);  // the bars grow over 150 ms

  EXPECT_EQ(ui.text("statisticsBarLabel-0"), app::monthDayLabel(daysAgo(6)));
  EXPECT_EQ(ui.text("statisticsBarLabel-1"), app::monthDayLabel(daysAgo(5)));
  EXPECT_EQ(ui.text("statisticsBarLabel-6"), app::monthDayLabel(daysAgo(0)));
  EXPECT_EQ(ui.property("statisticsBar-3", "value").toDouble(), 0) << "a day without traffic";
  EXPECT_EQ(ui.property("statisticsBar-0", "value").toDouble(), 1.5);
  const double small = barHeight(ui, 0);
  ASSERT_GT(small, 0);
  EXPECT_NEAR(barHeight(ui, 1) / small, 2.0, 0.01);
  EXPECT_NEAR(barHeight(ui, 6) / small, 4.0, 0.01);
  EXPECT_LE(barHeight(ui, 6), 200) << "the tallest bar fits the chart";
  EXPECT_EQ(ui.property("statisticsBarRect-0", "width").toDouble(), 16);
  EXPECT_EQ(ui.property("statisticsBarRect-0", "radius").toDouble(), 4);

  // One row per node, in stored order, with both directions added up.
  EXPECT_FALSE(ui.exists("statisticsServersEmpty"));
  EXPECT_EQ(ui.text("statisticsServerTotal-0"), "7.50 MB");
  EXPECT_EQ(ui.text("statisticsServerTotal-1"), "3.00 MB");
  EXPECT_FALSE(ui.exists("statisticsServer-2"));
}

void hostLogLine(UiHarness& ui, const std::string& line) {
  ui.hostEnd().send(
      app::VpnManager::kEventChannel,
      korvanta::StandardMethodCodec::encodeSuccessEnvelope(
          korvanta::EncodableValue(korvanta::MakeLogEvent(line))));
}

TEST(LogsScreen, ShowsTheRunLogLiveAndCopiesAndClearsIt) {
  UiHarness ui({.signedIn = true});
  hostLogLine(ui, "[vpn] before the screen opened");
  ASSERT_TRUE(ui.until([&] { return ui.container->vpnManager().runLog().size() == 1; }));

  ui.router().go("/logs");
  ASSERT_NE(ui.find("logsPage"), nullptr);
  QQuickItem* list = ui.find("logsList");
  ASSERT_NE(list, nullptr) << "lines logged earlier in the run are shown";
  hostLogLine(ui, "[vpn-tun] while it is open");
  ASSERT_TRUE(ui.until([&] { return list->property("count").toInt() == 2; }));

  ui.click("logsCopy");
  // The manager marks host lines with its own prefix.
  EXPECT_EQ(ui.app().clipboardText(),
            "[XRAY] [vpn] before the screen opened\n[XRAY] [vpn-tun] while it is open");
  EXPECT_EQ(ui.snack(), "日志已复制");

  ui.click("logsClear");
  ASSERT_NE(ui.find("logsEmpty"), nullptr);
  EXPECT_FALSE(ui.exists("logsList"));
  ui.click("logsClear");
  EXPECT_TRUE(ui.exists("logsEmpty")) << "clearing an empty log keeps the empty state";

  hostLogLine(ui, "[vpn] after clearing");
  ASSERT_NE(ui.find("logsList"), nullptr);
  EXPECT_EQ(ui.find("logsList")->property("count").toInt(), 1);
}

}  // namespace
}  // namespace korvanta::ui_test
