#pragma once

// The traffic counters in OpenVPN's answer to the management command "status 2". A
// client answers with its statistics block:
//   OpenVPN STATISTICS
//   Updated,2024-01-01 10:00:00
//   TUN/TAP read bytes,96
//   TUN/TAP write bytes,48
//   TCP/UDP read bytes,2064
//   TCP/UDP write bytes,2074
//   Auth read bytes,48
//   END
// The TCP/UDP lines count what crossed the link to the server since the start.

#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/vpn/traffic_stats.h"

namespace korvanta {

struct StatusCounters {
  std::int64_t received = 0;
  std::int64_t sent = 0;

  friend bool operator==(const StatusCounters&, const StatusCounters&) = default;
};

// True once `received` holds a whole statistics block (its "END" line) or an error
// answer: the reply to one "status 2" is complete.
bool StatusReplyComplete(std::string_view received);

// Both counters, each from the last whole line of its kind ("TCP/UDP read bytes,N" then
// CR or LF); absent when either is missing, cut off, not a plain decimal or beyond
// 64 bits.
std::optional<StatusCounters> ReadStatusCounters(std::string_view reply);

// Totals become `current`; the per-second figures are the growth since `previous`,
// unless `previous` is the empty first sample. `previous` becomes `current`.
void ApplyStatusCounters(TrafficStats& stats, StatusCounters& previous,
                         const StatusCounters& current);

}  // namespace korvanta
