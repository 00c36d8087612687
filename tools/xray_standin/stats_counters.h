#pragma once
// The core's traffic counters and the text forms they travel in: the reply of the
// stand-in's statistics port and the output of "api statsquery".
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::tools {

struct StatCounter {
  std::string name;
  std::int64_t value = 0;
};

// Counters in the order they were registered. Addresses of registered counters stay valid.
class StatsCounters {
 public:
  StatCounter& add(std::string name);
  StatCounter* find(std::string_view name);
  std::vector<StatCounter> snapshot() const;

 private:
  std::deque<StatCounter> counters_;
};

// "inbound>>>" + tag + ">>>traffic>>>uplink", and the same for downlink and outbounds.
std::string trafficCounterName(std::string_view direction, std::string_view tag,
                               std::string_view link);

// What the core's "api statsquery" prints (without the final line feed): JSON indented by
// four spaces, {"stat": [{"name": …, "value": N}, …]}, no "value" member for a counter
// at 0, and "{}" without counters.
std::string formatStatsQueryOutput(const std::vector<StatCounter>& counters);

// The reply of the statistics port: one line of JSON naming its format.
std::string encodeStatsReply(const std::vector<StatCounter>& counters);
// Nothing when `reply` is not such a reply.
std::optional<std::vector<StatCounter>> decodeStatsReply(std::string_view reply);

}  // namespace korvanta::tools
