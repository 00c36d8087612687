/*
 * Books a finished connection into two lists that the caller owns, the daily history and the
 * per-node totals. Both functions look for the matching entry, create a zeroed one if there is
 * none and then add the bytes through the same saturating sum. The history must arrive sorted by
 * date, because a new day is placed by binary search.
 */
#include "app/base/models/traffic_accounting.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "app/base/core/local_time.h"

namespace korvanta::app {
namespace {

std::int64_t nonNegative(std::int64_t value) { return value < 0 ? 0 : value; }

// Saturating, so a damaged stored figure near the limit cannot wrap around.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  // Testing the upper limit is enough, as the callers pass b through nonNegative; max - b cannot
  // overflow for a positive b.
  if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b)
    return std::numeric_limits<std::int64_t>::max();
  return a + b;
}

}  // namespace

DateTime startOfLocalDay(DateTime t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local = localTimeOf(seconds);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;  // let mktime decide for that midnight
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

void addToHistory(std::vector<TrafficRecord>& history, const ConnectionTraffic& traffic) {
  const DateTime day = startOfLocalDay(traffic.endedAt);
  // Stored dates are brought to their local midnight before comparing, so a record whose time is
  // not exactly midnight still matches its day.
  auto record = std::find_if(history.begin(), history.end(),
                             [&](const TrafficRecord& r) { return startOfLocalDay(r.date) == day; });
  if (record == history.end()) {
    const auto position = std::upper_bound(
        history.begin(), history.end(), day,
        [](DateTime d, const TrafficRecord& r) { return d < r.date; });
    record = history.insert(position, TrafficRecord{day, 0, 0});
  }
  record->bytesIn = saturatingAdd(record->bytesIn, nonNegative(traffic.bytesIn));
  record->bytesOut = saturatingAdd(record->bytesOut, nonNegative(traffic.bytesOut));
  // The cutoff is counted from this connection's day, not from the clock, and a record dated
  // exactly at it stays.
  const DateTime oldestKept = day - kHistoryKept;
  std::erase_if(history, [&](const TrafficRecord& r) { return r.date < oldestKept; });
}

void addToServerTotals(std::vector<ServerTraffic>& totals, const ConnectionTraffic& traffic) {
  if (traffic.serverId.empty()) return;
  auto entry = std::find_if(totals.begin(), totals.end(),
                            [&](const ServerTraffic& t) { return t.serverId == traffic.serverId; });
  if (entry == totals.end()) {
    totals.push_back(ServerTraffic{traffic.serverId, traffic.serverRemark, 0, 0, traffic.endedAt});
    // push_back may have moved the elements, so the iterator is taken anew.
    entry = totals.end() - 1;
  }
  // An empty remark leaves the last known one in place.
  if (!traffic.serverRemark.empty()) entry->serverRemark = traffic.serverRemark;
  entry->totalIn = saturatingAdd(entry->totalIn, nonNegative(traffic.bytesIn));
  entry->totalOut = saturatingAdd(entry->totalOut, nonNegative(traffic.bytesOut));
  // A connection booked late must not move the last use backwards.
  entry->lastUsed = std::max(entry->lastUsed, traffic.endedAt);
}

}  // namespace korvanta::app
