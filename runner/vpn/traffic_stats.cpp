#include "runner/vpn/traffic_stats.h"

namespace korvanta {

EncodableMap TrafficStatsToMap(const TrafficStats& stats) {
  // Explicit int64 so that small figures do not travel as int32.
  return EncodableMap{
      {"bytesIn", EncodableValue(std::int64_t{stats.bytesIn})},
      {"bytesOut", EncodableValue(std::int64_t{stats.bytesOut})},
      {"bytesInPerSec", EncodableValue(std::int64_t{stats.bytesInPerSec})},
      {"bytesOutPerSec", EncodableValue(std::int64_t{stats.bytesOutPerSec})},
      {"connectedMs", EncodableValue(static_cast<std::int64_t>(stats.connectedMs))},
  };
}

}  // namespace korvanta
