/*
 * Turns the JSON answer of a statistics query into total uplink and downlink bytes, then into the
 * figures shown as traffic. Parsing sums the matching inbound counters and skips single entries it
 * cannot use, so one odd counter does not lose the rest. Applying the totals compares them with
 * the previous ones, which the caller keeps between calls.
 */
#include "runner/vpn/xray_stats.h"

#include <charconv>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace korvanta {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kInboundPrefix = "inbound>>>";
constexpr std::string_view kTrafficPart = ">>>traffic>>>";
constexpr std::string_view kApiPart = ">>>api>>>";
constexpr std::string_view kUplinkSuffix = ">>>uplink";
constexpr std::string_view kDownlinkSuffix = ">>>downlink";

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Counter values come from another program; sums saturate instead of overflowing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  // Two numbers overflow only when they have the same sign, so the sign of b tells which limit was
  // passed.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kMax : kMin;
  return sum;
}

// A number, or a string that starts with a signed decimal number (the compact form);
// a counter without a value is at 0.
std::optional<std::int64_t> counterValue(const Json& counter) {
  const auto found = counter.find("value");
  if (found == counter.end() || found->is_null()) return 0;
  const Json& value = *found;
  // Tested first because the library's is_number_integer() is also true for unsigned values, and
  // one above kMax would not fit the signed read below.
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    return unsignedValue > static_cast<std::uint64_t>(kMax)
               ? kMax
               : static_cast<std::int64_t>(unsignedValue);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error == std::errc::result_out_of_range) return text.starts_with('-') ? kMin : kMax;
    // Text without a leading number, such as "" or "abc", has no value, while "12abc" reads as 12.
    if (error != std::errc{}) return std::nullopt;
    return parsed;
  }
  return std::nullopt;  // a fraction, a bool, a list: not a byte count
}

// The parts may overlap on ">>>": "inbound>>>api>>>traffic>>>uplink" matches the prefix and the
// traffic part, yet is left out for its api part.
bool countsAsTunnelTraffic(std::string_view name) {
  return name.starts_with(kInboundPrefix) && name.find(kTrafficPart) != std::string_view::npos &&
         name.find(kApiPart) == std::string_view::npos;
}

// Growth from `before` to `after`, 0 when it did not grow.
std::int64_t growth(std::int64_t after, std::int64_t before) {
  if (after <= before) return 0;
  // Subtracted as unsigned because the signed difference can overflow, for example from -1 up to
  // kMax.
  const std::uint64_t difference =
      static_cast<std::uint64_t>(after) - static_cast<std::uint64_t>(before);
  return difference > static_cast<std::uint64_t>(kMax) ? kMax
                                                       : static_cast<std::int64_t>(difference);
}

}  // namespace

// Nullopt means the output could not be read as statistics; zero totals mean it was readable but
// held nothing to count.
std::optional<StatsTotals> ParseStatsTotals(std::string_view output) {
  const Json document = Json::parse(output, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;  // also the parser's "discarded" value

  StatsTotals totals;
  const auto stat = document.find("stat");
  if (stat == document.end() || stat->is_null()) return totals;  // "{}": no counters yet
  if (!stat->is_array()) return std::nullopt;

  for (const Json& counter : *stat) {
    if (!counter.is_object()) continue;
    const auto name = counter.find("name");
    if (name == counter.end() || !name->is_string()) continue;
    const std::string_view text = name->get_ref<const std::string&>();
    if (!countsAsTunnelTraffic(text)) continue;
    const std::optional<std::int64_t> value = counterValue(counter);
    if (!value) continue;
    if (text.ends_with(kUplinkSuffix)) {
      totals.uplink = saturatingAdd(totals.uplink, *value);
    } else if (text.ends_with(kDownlinkSuffix)) {
      totals.downlink = saturatingAdd(totals.downlink, *value);
    }
  }
  return totals;
}

void ApplyStatsTotals(TrafficStats& stats, StatsTotals& previous, const StatsTotals& current) {
  // Two zero totals mean there is no baseline yet, so the rates stay as they were instead of
  // showing the whole total as one step. Growth is not divided by elapsed time: 1000 then 1500
  // gives 500, which is per second only if the calls are a second apart.
  if (previous.downlink != 0 || previous.uplink != 0) {
    stats.bytesInPerSec = growth(current.downlink, previous.downlink);
    stats.bytesOutPerSec = growth(current.uplink, previous.uplink);
  }
  stats.bytesIn = current.downlink;
  stats.bytesOut = current.uplink;
  // Comes last, since the rates need the old totals. If counters fall from 5000 to 200, the rate
  // is 0 and 200 becomes the new baseline, so 300 next gives 100.
  previous = current;
}

}  // namespace korvanta
