/*
 * Converts loosely typed host maps into the app's event structs. readVpnEvent picks the variant by
 * "type" and hands traffic maps to readTraffic, which reads its counters through readCounter. Bad
 * values turn into defaults at the lowest level, so the callers need no error path.
 */
#include "app/base/vpn/vpn_event.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "channel/channel_args.h"

namespace korvanta::app {

namespace {

// Casting NaN or an out-of-range double to an integer is undefined behaviour, so those cases are
// settled before the cast. The cast drops the fraction: 1.9 gives 1 and -1.9 gives -1.
std::int64_t truncated(double number) {
  if (std::isnan(number)) return 0;
  constexpr double kLimit = 9.2e18;  // inside the int64 range
  if (number >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (number <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);
}

std::int64_t readCounter(const EncodableValue& map, std::string_view key) {
  const EncodableValue* value = findArgument(map, key);
  if (value == nullptr) return 0;
  if (const auto* v = value->getIf<std::int32_t>()) return *v;
  if (const auto* v = value->getIf<std::int64_t>()) return *v;
  if (const auto* v = value->getIf<double>()) return truncated(*v);
  if (const auto* v = value->getIf<std::string>()) {
    std::int64_t parsed = 0;
    const char* first = v->data();
    const char* last = first + v->size();
    // std::from_chars takes a leading minus but no plus, so the plus is skipped here.
    if (first != last && *first == '+') ++first;  // a sign the decimal reading accepts
    const auto [end, ec] = std::from_chars(first, last, parsed);
    // The whole text must be consumed: "42" gives 42, but "42 kB" gives 0, as does a number too
    // large for int64.
    return ec == std::errc() && end == last ? parsed : 0;
  }
  return 0;
}

std::optional<std::string> optionalString(const EncodableValue& map, std::string_view key) {
  const EncodableValue* value = findArgument(map, key);
  if (value == nullptr || !value->isString()) return std::nullopt;
  return value->asString();
}

}  // namespace

VpnTraffic readTraffic(const EncodableValue& map) {
  // The values are positional and must follow the field order of VpnTraffic.
  return VpnTraffic{readCounter(map, "bytesIn"), readCounter(map, "bytesOut"),
                    readCounter(map, "bytesInPerSec"), readCounter(map, "bytesOutPerSec"),
                    std::chrono::milliseconds(readCounter(map, "connectedMs"))};
}

VpnEvent readVpnEvent(const EncodableValue& event) {
  if (!event.isMap()) return std::monostate{};
  const std::optional<std::string> type = optionalString(event, "type");
  // An empty optional equals no literal, so a missing "type" falls through to monostate.
  if (type == "state") {
    return VpnStateEvent{optionalString(event, "status").value_or("disconnected"),
                         optionalString(event, "error"), optionalString(event, "family"),
                         optionalString(event, "serverId"),
                         optionalString(event, "attempt")};
  }
  if (type == "traffic") return readTraffic(event);
  if (type == "log") return VpnLogEvent{optionalString(event, "line").value_or("")};
  return std::monostate{};
}

}  // namespace korvanta::app
