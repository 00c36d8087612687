/*
 * Composes the status text from a VpnState and suppresses repeats of it. describeVpnState appends
 * the optional parts in a fixed order, and StateLinePrinter compares the finished text, not the
 * state, so a change in byte counters alone yields no line.
 */
#include "app/base/vpn/state_line.h"

#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"

namespace korvanta::app {

std::string describeVpnState(const VpnState& state) {
  std::string line = fillArgs(translate("vpn", "状态: %1"), {name(state.status())});
  const bool live = state.status() == VpnStatus::connecting || state.status() == VpnStatus::connected;
  if (state.proxyOnly() && live)
    line += translate("vpn", " [仅代理模式: SOCKS 127.0.0.1:10808, HTTP 127.0.0.1:10809]");
  // Tests whether a verdict exists, not what it is: none adds nothing, while false adds the
  // failure wording.
  if (state.tunnelVerified()) {
    const bool verified = *state.tunnelVerified();
    if (state.proxyOnly())
      line +=
          verified ? translate("vpn", " (经代理访问正常)") : translate("vpn", " (经代理无法访问)");
    else
      line += verified ? translate("vpn", " (隧道已验证)") : translate("vpn", " (隧道未通)");
  }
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
