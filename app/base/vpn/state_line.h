#pragma once
// The connection state as one line of text, as the command line prints it, and a printer
// that gives a line only when that text changes (traffic samples republish the same state).
#include <optional>
#include <string>

#include "app/base/vpn/vpn_state.h"

namespace korvanta::app {

// "状态: <status>", then the local ports of a proxy-only connection, then whether the
// tunnel (or the proxy) was verified, then the error if any.
std::string describeVpnState(const VpnState& state);

class StateLinePrinter {
 public:
  // The line for `state`, or none when it reads as the last one given.
  std::optional<std::string> next(const VpnState& state);

 private:
  std::string last_;
};

}  // namespace korvanta::app
