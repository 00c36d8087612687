/*
 * Formats connection, history and per-node traffic for QML without caching any of it. onAttached()
 * forwards each notifier's change to one of the model's own signals, and QML then calls the
 * getters, which read the container's current state afresh. The bars and the chart's scale both
 * come from trafficBars(), so they follow the same day grouping and units.
 */
#include "statistics_view_model.h"

#include <QDateTime>
#include <QVariantMap>
#include <algorithm>
#include <limits>

#include "app/base/core/format_utils.h"
#include "app/base/models/traffic_accounting.h"
#include "app/composition/provider_container.h"
#include "app/state/traffic_notifiers.h"
#include "app_context.h"

namespace korvanta::app {

namespace {
constexpr double kBytesPerMebibyte = 1048576.0;
QString fromStd(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

QString monthDayLabel(DateTime date) {
  // fromMSecsSinceEpoch() yields local time, so the date is the user's calendar day rather than
  // the UTC one.
  const QDate day = QDateTime::fromMSecsSinceEpoch(toEpochMs(date)).date();
  return QString::number(day.month()) + "/" + QString::number(day.day());
}

std::vector<TrafficBar> trafficBars(const std::vector<TrafficRecord>& history, DateTime today) {
  std::vector<TrafficBar> bars;
  const DateTime lastDay = startOfLocalDay(today);
  for (int position = 0; position < StatisticsViewModel::kSlots; ++position) {
    // Noon of the day, so a day of 23 or 25 hours still lands on its own date.
    const int daysBack = StatisticsViewModel::kSlots - 1 - position;
    // Position 6 has daysBack 0 and gives today's midnight plus 12 hours; position 0 has daysBack
    // 6 and goes back 132 hours, to around noon six days earlier. startOfLocalDay() then turns
    // that into the day's start, the same form the records are compared in.
    const DateTime day = startOfLocalDay(lastDay - std::chrono::hours(24 * daysBack - 12));
    double bytes = 0;
    for (const TrafficRecord& record : history) {
      // Summed as doubles: two huge counters must not overflow.
      if (startOfLocalDay(record.date) == day)
        bytes += static_cast<double>(record.bytesIn) + static_cast<double>(record.bytesOut);
    }
    bars.push_back({position, bytes / kBytesPerMebibyte, monthDayLabel(day)});
  }
  return bars;
}

StatisticsViewModel::StatisticsViewModel(QObject* parent) : ViewModel(parent) {}

void StatisticsViewModel::onAttached() {
  // Signals are chained directly to signals; there is no stored copy to refresh first.
  connect(&container().vpnManager(), &VpnManager::stateChanged, this,
          &StatisticsViewModel::connectionChanged);
  connect(&container().trafficHistory(), &TrafficNotifier::stateChanged, this,
          &StatisticsViewModel::historyChanged);
  connect(&container().serverTraffic(), &ServerTrafficNotifier::stateChanged, this,
          &StatisticsViewModel::serversChanged);
}

QString StatisticsViewModel::duration() const {
  return fromStd(FormatUtils::formatDuration(container().vpnManager().state().connectedTime()));
}

QString StatisticsViewModel::bytesIn() const {
  return fromStd(FormatUtils::formatBytes(container().vpnManager().state().bytesIn()));
}

QString StatisticsViewModel::bytesOut() const {
  return fromStd(FormatUtils::formatBytes(container().vpnManager().state().bytesOut()));
}

QVariantList StatisticsViewModel::bars() const {
  QVariantList list;
  const auto& history = container().trafficHistory().state();
  for (const TrafficBar& bar : trafficBars(history, DateTime::clock::now()))
    list.append(QVariantMap{{"position", bar.position}, {"value", bar.mebibytes}, {"label", bar.label}});
  return list;
}

double StatisticsViewModel::chartMax() const {
  double highest = 0;
  const auto& history = container().trafficHistory().state();
  for (const TrafficBar& bar : trafficBars(history, DateTime::clock::now()))
    highest = std::max(highest, bar.mebibytes);
  // A highest bar of 20 MiB gives a scale of 23. With no traffic the scale is 1.0, so the chart
  // never has a height of zero to divide by.
  return highest > 0 ? highest * 1.15 : 1.0;
}

bool StatisticsViewModel::historyEmpty() const {
  return container().trafficHistory().state().empty();
}

QVariantList StatisticsViewModel::servers() const {
  QVariantList rows;
  for (const ServerTraffic& server : container().serverTraffic().state()) {
    const double total = static_cast<double>(server.totalIn) + static_cast<double>(server.totalOut);
    // Converting a double beyond the int64 range is undefined behaviour. The limit lies just below
    // the maximum of about 9.223e18, and larger sums are shown as that maximum.
    const std::int64_t bytes = total >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(total);
    rows.append(QVariantMap{{"title", fromStd(server.serverRemark)},
                            {"subtitle", fromStd(FormatUtils::formatDate(server.lastUsed))},
                            {"total", fromStd(FormatUtils::formatBytes(bytes))}});
  }
  return rows;
}

}  // namespace korvanta::app
