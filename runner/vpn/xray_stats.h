#pragma once

// Reading the Xray core's statistics query and turning two consecutive readings into the
// traffic figures.

#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/vpn/traffic_stats.h"

namespace korvanta {

// The sums of the tunnel inbounds' traffic counters of one query.
struct StatsTotals {
  std::int64_t downlink = 0;
  std::int64_t uplink = 0;

  friend bool operator==(const StatsTotals&, const StatsTotals&) = default;
};

// Parses the output of `xray api statsquery`: a JSON object whose "stat" list holds
// counters with a "name" and a "value" (a number, or a decimal number in a string; a
// counter at 0 may have no value). Only counters named "inbound>>>TAG>>>traffic>>>uplink"
// or "...>>>downlink" count, except those of the API's own inbound. A counter whose value
// cannot be read is skipped. Absent when the text is not such a JSON object.
std::optional<StatsTotals> ParseStatsTotals(std::string_view output);

// One successful query: the totals become the new bytesIn/bytesOut, and the growth since
// `previous` the per-second figures (never negative; left alone for the first query,
// when both previous totals are 0). `previous` becomes `current`.
void ApplyStatsTotals(TrafficStats& stats, StatsTotals& previous, const StatsTotals& current);

}  // namespace korvanta
