/*
 * Reads loosely typed call arguments into plain C++ values without reporting errors: a missing key
 * or an unusable type becomes an empty string, zero or a default. Lookups go through findArgument,
 * and the typed readers then convert whichever number, boolean or text type they find.
 * readTunOptions and readStartFamily build on those readers, and each accepts its settings either
 * nested under "options" or directly in the start arguments.
 */
#include "channel/channel_args.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace korvanta {
namespace {

constexpr std::string_view kFamilyKey = "family";
constexpr std::string_view kDefaultFamily = "xray";

// Writes six decimals whatever the locale, so 1.5 becomes "1.500000".
std::string formatFixed(double value) {
  // Enough for the longest "%f" text: 309 integer digits, sign, point and 6 decimals.
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (error != std::errc()) return {};
  return std::string(buffer, end);
}

// The integer reading of every type but bool, which the two readers treat differently.
std::optional<std::int32_t> readNumber(const EncodableValue& value) {
  if (const auto* number = value.getIf<std::int32_t>()) return *number;
  // Conversion to a narrower signed type is modular since C++20: the low 32 bits.
  if (const auto* number = value.getIf<std::int64_t>()) return static_cast<std::int32_t>(*number);
  // A double saturates where a 64-bit integer wraps: 4294967297 gives 2147483647 as a double but 1
  // as an int64. NaN has no integer reading, so the caller's default applies.
  if (const auto* number = value.getIf<double>()) {
    // A plain cast is undefined outside the int32 range, so saturate there.
    if (std::isnan(*number)) return std::nullopt;
    const double truncated = std::trunc(*number);
    // The comparisons include the limits themselves and also catch both infinities, so the final
    // cast only sees values strictly inside the range. Truncation is toward zero: -2.7 gives -2.
    if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
      return std::numeric_limits<std::int32_t>::min();
    }
    if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
      return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(truncated);
  }
  return std::nullopt;
}

// A boolean, or a number read as C reads it; anything else (or nothing) is `fallback`.
bool readFlag(const EncodableValue& arguments, std::string_view key, bool fallback) {
  // Doubles and strings are not interpreted here, so the text "false" yields the fallback.
  const EncodableValue* value = findArgument(arguments, key);
  if (value == nullptr) return fallback;
  if (const auto* flag = value->getIf<bool>()) return *flag;
  if (const auto* number = value->getIf<std::int32_t>()) return *number != 0;
  // Compared at full width: 4294967296 is true although its low 32 bits are zero.
  if (const auto* number = value->getIf<std::int64_t>()) return *number != 0;
  return fallback;
}

// Bypassing stays on unless the caller sends an explicit false or integer zero.
bool readBypassFlag(const EncodableValue& arguments, std::string_view key) {
  return readFlag(arguments, key, true);
}

}  // namespace

// The result points into the map held by `arguments`, so it must not outlive it. A null pointer
// means that there is no such entry or that `arguments` is not a map; an entry of an unexpected
// type is still returned, and the caller has to check it.
const EncodableValue* findArgument(const EncodableValue& arguments, std::string_view key) {
  const auto* map = arguments.getIf<EncodableMap>();
  if (map == nullptr) return nullptr;
  auto found = map->find(key);
  return found == map->end() ? nullptr : &found->second;
}

// Scalars are turned into text, so a number sent for a text setting still works. Callers cannot
// tell a missing key from an empty string or an unsupported type, as all three give an empty
// result.
std::string readStringArgument(const EncodableValue& arguments, std::string_view key) {
  const EncodableValue* value = findArgument(arguments, key);
  if (value == nullptr) return {};
  if (const auto* text = value->getIf<std::string>()) return *text;
  if (const auto* flag = value->getIf<bool>()) return *flag ? "true" : "false";
  if (const auto* number = value->getIf<std::int32_t>()) return std::to_string(*number);
  if (const auto* number = value->getIf<std::int64_t>()) return std::to_string(*number);
  if (const auto* number = value->getIf<double>()) return formatFixed(*number);
  return {};
}

// Here a boolean counts as 1 or 0, unlike in the overload with a default, where readNumber rejects
// it and the default is returned.
std::int32_t readIntArgument(const EncodableValue& arguments, std::string_view key) {
  const EncodableValue* value = findArgument(arguments, key);
  if (value == nullptr) return 0;
  if (const auto* flag = value->getIf<bool>()) return *flag ? 1 : 0;
  return readNumber(*value).value_or(0);
}

std::int32_t readIntArgument(const EncodableValue& arguments, std::string_view key,
                             std::int32_t defaultValue) {
  const EncodableValue* value = findArgument(arguments, key);
  if (value == nullptr) return defaultValue;
  return readNumber(*value).value_or(defaultValue);
}

std::vector<std::string> splitDnsServers(std::string_view text) {
  std::vector<std::string> servers;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma the count is npos, so substr takes all the remaining text as the last item.
    std::string_view item = text.substr(0, comma);
    const std::size_t first = item.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      const std::size_t last = item.find_last_not_of(" \t");
      servers.emplace_back(item.substr(first, last - first + 1));
    }
    if (comma == std::string_view::npos) return servers;
    text.remove_prefix(comma + 1);
  }
}

TunOptions readTunOptions(const EncodableValue& startArguments) {
  const EncodableValue* nested = findArgument(startArguments, "options");
  // One map is chosen for all fields: once "options" is a map, top-level values are ignored even
  // for keys it lacks.
  const EncodableValue& options = nested != nullptr && nested->isMap() ? *nested : startArguments;

  TunOptions result;
  result.adapterName = readStringArgument(options, "adapterName");
  result.ipv4Address = readStringArgument(options, "ipv4Address");
  // Passing the field's current value as the default leaves the initial value from TunOptions in
  // place when the key is absent or unreadable.
  result.ipv4Prefix = readIntArgument(options, "ipv4Prefix", result.ipv4Prefix);
  result.ipv6Address = readStringArgument(options, "ipv6Address");
  result.ipv6Prefix = readIntArgument(options, "ipv6Prefix", result.ipv6Prefix);
  result.dnsServers = splitDnsServers(readStringArgument(options, "dns"));
  result.bypassLan = readBypassFlag(options, "bypassLan");
  result.proxyOnly = readFlag(options, "proxyOnly", false);
  return result;
}

// Unlike readTunOptions, this falls through level by level: the nested family, then the top-level
// one, then the default. An "options" entry that is not a map or has no family therefore does not
// hide a top-level value.
std::string readStartFamily(const EncodableValue& startArguments) {
  const EncodableValue* options = findArgument(startArguments, "options");
  if (options != nullptr) {
    std::string family = readStringArgument(*options, kFamilyKey);
    if (!family.empty()) return family;
  }
  std::string family = readStringArgument(startArguments, kFamilyKey);
  return family.empty() ? std::string(kDefaultFamily) : family;
}

}  // namespace korvanta
