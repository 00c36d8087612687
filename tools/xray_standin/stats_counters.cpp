/*
 * Keeps a list of uniquely named traffic counters and turns copies of that list into JSON text and
 * back. Registration goes through the name lookup, a linear search. The text functions work on a
 * snapshot, so they never touch the live counters. The encoder and decoder must agree on the
 * format tag and member names, while the query output is only ever written here.
 */
#include "tools/xray_standin/stats_counters.h"

#include <nlohmann/json.hpp>

namespace korvanta::tools {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kReplyFormat = "xray-standin-stats/1";

}  // namespace

// Registering a name again returns the existing counter with its value kept, so callers can share
// one counter by name.
StatCounter& StatsCounters::add(std::string name) {
  if (StatCounter* existing = find(name)) return *existing;
  return counters_.emplace_back(StatCounter{std::move(name), 0});
}

StatCounter* StatsCounters::find(std::string_view name) {
  for (StatCounter& counter : counters_)
    if (counter.name == name) return &counter;
  return nullptr;
}

std::vector<StatCounter> StatsCounters::snapshot() const {
  return {counters_.begin(), counters_.end()};
}

std::string trafficCounterName(std::string_view direction, std::string_view tag,
                               std::string_view link) {
  std::string name(direction);
  name.append(">>>").append(tag).append(">>>traffic>>>").append(link);
  return name;
}

std::string formatStatsQueryOutput(const std::vector<StatCounter>& counters) {
  Json output = Json::object();
  if (!counters.empty()) {
    Json stats = Json::array();
    for (const StatCounter& counter : counters) {
      Json entry{{"name", counter.name}};
      if (counter.value != 0) entry["value"] = counter.value;
      stats.push_back(std::move(entry));
    }
    output["stat"] = std::move(stats);
  }
  // With the replace handler, invalid UTF-8 in a name is written as U+FFFD; the default handler
  // would throw from dump.
  return output.dump(4, ' ', false, Json::error_handler_t::replace);
}

std::string encodeStatsReply(const std::vector<StatCounter>& counters) {
  Json list = Json::array();
  for (const StatCounter& counter : counters)
    list.push_back(Json{{"name", counter.name}, {"value", counter.value}});
  const Json reply{{"format", kReplyFormat}, {"counters", std::move(list)}};
  // Indent -1 gives compact output, and line feeds inside names are escaped, so the only raw one
  // is the terminator.
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<std::vector<StatCounter>> decodeStatsReply(std::string_view reply) {
  // Without exceptions, malformed or cut-off text yields a discarded value, which the object check
  // below turns into nullopt.
  const Json parsed = Json::parse(reply, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  const auto format = parsed.find("format");
  const auto list = parsed.find("counters");
  if (format == parsed.end() || *format != kReplyFormat || list == parsed.end() ||
      !list->is_array())
    return std::nullopt;
  std::vector<StatCounter> counters;
  for (const Json& entry : *list) {
    if (!entry.is_object()) return std::nullopt;
    const auto name = entry.find("name");
    const auto value = entry.find("value");
    // One bad entry rejects the whole reply rather than returning a partial list. A value of 5
    // passes, 5.0 does not.
    if (name == entry.end() || !name->is_string() || value == entry.end() ||
        !value->is_number_integer())
      return std::nullopt;
    counters.push_back({name->get<std::string>(), value->get<std::int64_t>()});
  }
  return counters;
}

}  // namespace korvanta::tools
