#include "statistics_view_model.h"

#include <QDateTime>
#include <QVariantMap>
#include <algorithm>
#include <limits>

#include "app/core/format_utils.h"
#include "app/core/provider_container.h"
#include "app/data/repositories/traffic_notifiers.h"
#include "app_context.h"

namespace korvanta::app {

namespace {
constexpr double kBytesPerMebibyte = 1048576.0;
QString fromStd(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

QString monthDayLabel(DateTime date) {
  const QDate day = QDateTime::fromMSecsSinceEpoch(toEpochMs(date)).date();
  return QString::number(day.month()) + "/" + QString::number(day.day());
}

std::vector<TrafficBar> trafficBars(const std::vector<TrafficRecord>& history) {
  std::vector<TrafficBar> bars;
  const std::size_t count = std::min<std::size_t>(history.size(), StatisticsViewModel::kSlots);
  for (std::size_t i = 0; i < count; ++i) {
    const TrafficRecord& record = history[i];
    // Summed as doubles: two huge counters must not overflow.
    const double bytes = static_cast<double>(record.bytesIn) + static_cast<double>(record.bytesOut);
    bars.push_back({static_cast<int>(i), bytes / kBytesPerMebibyte, monthDayLabel(record.date)});
  }
  return bars;
}

StatisticsViewModel::StatisticsViewModel(QObject* parent)
    : QObject(parent), container_(AppContext::instance()->container()) {
  connect(&container_.vpnManager(), &VpnManager::stateChanged, this,
          &StatisticsViewModel::connectionChanged);
  connect(&container_.trafficHistory(), &TrafficNotifier::stateChanged, this,
          &StatisticsViewModel::historyChanged);
  connect(&container_.serverTraffic(), &ServerTrafficNotifier::stateChanged, this,
          &StatisticsViewModel::serversChanged);
}

QString StatisticsViewModel::duration() const {
  return fromStd(FormatUtils::formatDuration(container_.vpnManager().state().connectedTime()));
}

QString StatisticsViewModel::bytesIn() const {
  return fromStd(FormatUtils::formatBytes(container_.vpnManager().state().bytesIn()));
}

QString StatisticsViewModel::bytesOut() const {
  return fromStd(FormatUtils::formatBytes(container_.vpnManager().state().bytesOut()));
}

QVariantList StatisticsViewModel::bars() const {
  QVariantList list;
  for (const TrafficBar& bar : trafficBars(container_.trafficHistory().state()))
    list.append(QVariantMap{{"position", bar.position}, {"value", bar.mebibytes}, {"label", bar.label}});
  return list;
}

double StatisticsViewModel::chartMax() const {
  double highest = 0;
  for (const TrafficBar& bar : trafficBars(container_.trafficHistory().state()))
    highest = std::max(highest, bar.mebibytes);
  return highest > 0 ? highest * 1.15 : 1.0;
}

bool StatisticsViewModel::historyEmpty() const { return container_.trafficHistory().state().empty(); }

QVariantList StatisticsViewModel::servers() const {
  QVariantList rows;
  for (const ServerTraffic& server : container_.serverTraffic().state()) {
    const double total = static_cast<double>(server.totalIn) + static_cast<double>(server.totalOut);
    const std::int64_t bytes = total >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(total);
    rows.append(QVariantMap{{"title", fromStd(server.serverRemark)},
                            {"subtitle", fromStd(FormatUtils::formatDate(server.lastUsed))},
                            {"total", fromStd(FormatUtils::formatBytes(bytes))}});
  }
  return rows;
}

}  // namespace korvanta::app
