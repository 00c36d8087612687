#pragma once
// Traffic history records read by the statistics screen: one day of traffic
// ("traffic_history") and totals per node ("server_traffic").
#include <cstdint>
#include <string>

#include "app/base/core/date_time.h"
#include "app/base/core/json.h"

namespace korvanta::app {

struct TrafficRecord {
  DateTime date{};
  std::int64_t bytesIn = 0;
  std::int64_t bytesOut = 0;

  Json toMap() const;  // date (ms), bytesIn, bytesOut
  // "date" must be an integer; byte counts any number, truncated. Throws on a missing or
  // mistyped key (std::invalid_argument, std::out_of_range).
  static TrafficRecord fromMap(const Json& map);

  friend bool operator==(const TrafficRecord&, const TrafficRecord&) = default;
};

struct ServerTraffic {
  std::string serverId;
  std::string serverRemark;
  std::int64_t totalIn = 0;
  std::int64_t totalOut = 0;
  DateTime lastUsed{};

  Json toMap() const;  // serverId, serverRemark, totalIn, totalOut, lastUsed (ms)
  // Strings must be strings; the numbers any number, truncated. Throws on a missing or
  // mistyped key (std::invalid_argument, std::out_of_range).
  static ServerTraffic fromMap(const Json& map);

  friend bool operator==(const ServerTraffic&, const ServerTraffic&) = default;
};

}  // namespace korvanta::app
