#pragma once

// How the host reads the argument value of a method call. A missing or non-map argument
// reads like an empty map, and a value of an unexpected type reads like a missing key,
// so a reader never fails: the caller checks for empty strings or out-of-range numbers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "channel/encodable_value.h"
#include "channel/tun_options.h"

namespace korvanta {

// The value under `key`, or nullptr when `arguments` is not a map or lacks the key.
const EncodableValue* findArgument(const EncodableValue& arguments, std::string_view key);

// String as is; bool "true"/"false"; integers in decimal; double as printf "%f" (always
// with a '.' whatever the process locale); anything else or missing gives "".
std::string readStringArgument(const EncodableValue& arguments, std::string_view key);

// int32 as is; int64 keeps its low 32 bits; double truncated toward zero (saturating
// outside the int32 range, NaN as 0); bool 0 or 1; anything else or missing gives 0.
std::int32_t readIntArgument(const EncodableValue& arguments, std::string_view key);

// As above, except that a bool, another type or a missing key (or a NaN) gives the
// default.
std::int32_t readIntArgument(const EncodableValue& arguments, std::string_view key,
                             std::int32_t defaultValue);

// Comma-separated items, each trimmed of spaces and tabs, empty ones dropped, in order.
std::vector<std::string> splitDnsServers(std::string_view text);

// The tunnel options of a "startVpn" argument map: read from its "options" map, or from
// the argument map itself when "options" is missing or not a map.
TunOptions readTunOptions(const EncodableValue& startArguments);

// The backend family of a "startVpn" request: "family" in "options", else the top-level
// "family", else "xray".
std::string readStartFamily(const EncodableValue& startArguments);

}  // namespace korvanta
