#pragma once

// The traffic figures of one connection and their form on the VPN channel.

#include <cstdint>

#include "channel/encodable_value.h"

namespace korvanta {

struct TrafficStats {
  std::int64_t bytesIn = 0;         // received through the tunnel since the connection started
  std::int64_t bytesOut = 0;        // sent through the tunnel since the connection started
  std::int64_t bytesInPerSec = 0;   // received during the last measuring interval
  std::int64_t bytesOutPerSec = 0;  // sent during the last measuring interval
  std::uint64_t connectedMs = 0;    // a 32-bit millisecond count since the monitor started

  friend bool operator==(const TrafficStats&, const TrafficStats&) = default;
};

// The "getTraffic" reply: the five figures under their channel keys, each a 64-bit integer.
EncodableMap TrafficStatsToMap(const TrafficStats& stats);

}  // namespace korvanta
