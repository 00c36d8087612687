#pragma once
// Reading the host's "com.korvanta/vpn_events" maps and the "getTraffic" reply. A value of
// the wrong shape never fails: it reads as absent or zero.
#include <optional>
#include <string>
#include <variant>

#include "app/base/vpn/vpn_state.h"
#include "channel/encodable_value.h"

namespace korvanta::app {

struct VpnStateEvent {
  std::string status;  // "disconnected" when the event names none
  std::optional<std::string> error;
  // The run the state belongs to, as the host names it for a start: its backend family
  // ("xray", "openvpn") and the app's id of the node.
  std::optional<std::string> family;
  std::optional<std::string> serverId;
  // The start this state belongs to, as the client named it in "startVpn" ("attempt").
  std::optional<std::string> attempt;
};

struct VpnLogEvent {
  std::string line;  // "" when absent
};

using VpnEvent = std::variant<std::monostate, VpnStateEvent, VpnTraffic, VpnLogEvent>;

// monostate for anything that is not a map or has an unknown "type".
VpnEvent readVpnEvent(const EncodableValue& event);

// The five traffic keys of `map`: integers as they are, other numbers truncated, strings
// parsed as decimal integers; anything else (absent, unparsable) is 0.
VpnTraffic readTraffic(const EncodableValue& map);

}  // namespace korvanta::app
