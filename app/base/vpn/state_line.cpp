#include "app/base/vpn/state_line.h"

namespace korvanta::app {

std::string describeVpnState(const VpnState& state) {
  std::string line = "状态: " + std::string(name(state.status()));
  if (state.tunnelVerified()) line += *state.tunnelVerified() ? " (隧道已验证)" : " (隧道未通)";
  if (state.errorMessage()) line += " — " + *state.errorMessage();
  return line;
}

std::optional<std::string> StateLinePrinter::next(const VpnState& state) {
  std::string line = describeVpnState(state);
  if (line == last_) return std::nullopt;
  last_ = line;
  return line;
}

}  // namespace korvanta::app
