#pragma once
// Adding one finished connection to the traffic history (per local day) and to the
// per-node totals. Pure functions over the stored lists.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/base/core/date_time.h"
#include "app/base/models/traffic_record.h"

namespace korvanta::app {

struct ConnectionTraffic {
  std::string serverId;
  std::string serverRemark;
  std::int64_t bytesIn = 0;
  std::int64_t bytesOut = 0;
  DateTime endedAt{};
};

// Local midnight of the day `t` falls on.
DateTime startOfLocalDay(DateTime t);

// How far back the daily history reaches from the newest connection's day.
inline constexpr std::chrono::hours kHistoryKept{24 * 366};

// Adds the connection's bytes to the record of its local day, creating the record (kept
// in date order) when the day has none, and drops records more than kHistoryKept older
// than that day. Negative counts are read as 0.
void addToHistory(std::vector<TrafficRecord>& history, const ConnectionTraffic& traffic);

// Adds the bytes to the node's totals (created on first use), refreshing its remark and
// last use. A connection without a node id is not counted per node.
void addToServerTotals(std::vector<ServerTraffic>& totals, const ConnectionTraffic& traffic);

}  // namespace korvanta::app
