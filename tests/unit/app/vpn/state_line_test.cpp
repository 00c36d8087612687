// The connection state as the command line prints it.
#include "app/base/vpn/state_line.h"

#include <gtest/gtest.h>

namespace korvanta::app {
namespace {

// Leaving out verified keeps "not checked yet" apart from false: the connecting row has no result
// and expects no check suffix, while false expects a failure text.
VpnState state(VpnStatus status, bool proxyOnly, std::optional<bool> verified = std::nullopt,
               std::optional<std::string> error = std::nullopt) {
  VpnState::Changes changes;
  changes.status = status;
  changes.proxyOnly = proxyOnly;
  changes.tunnelVerified = verified;
  changes.errorMessage = std::move(error);
  return VpnState().copyWith(changes);
}

TEST(StateLine, SaysWhatTheUserNeedsOfEachState) {
  // The ports are expected while a proxy-only connection is starting or up. The last row still has
  // proxyOnly set but is disconnected, and there they must be gone. The suffix for the check
  // follows the ports and has its own wording in proxy-only mode.
  const std::string ports = " [仅代理模式: SOCKS 127.0.0.1:10808, HTTP 127.0.0.1:10809]";
  const struct {
    const char* name;
    VpnState state;
    std::string line;
  } cases[] = {
      {"idle", VpnState(), "状态: disconnected"},
      {"tunnel verified", state(VpnStatus::connected, false, true), "状态: connected (隧道已验证)"},
      {"tunnel failing", state(VpnStatus::connected, false, false, "tunnel not reachable: x"),
       "状态: connected (隧道未通) — tunnel not reachable: x"},
      // A proxy-only connection names the ports to point programs at.
      {"proxy-only connecting", state(VpnStatus::connecting, true), "状态: connecting" + ports},
      {"proxy-only working", state(VpnStatus::connected, true, true), "状态: connected" + ports + " (经代理访问正常)"},
      {"proxy-only failing", state(VpnStatus::connected, true, false), "状态: connected" + ports + " (经代理无法访问)"},
      {"proxy-only ended", state(VpnStatus::disconnected, true), "状态: disconnected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describeVpnState(c.state), c.line);
  }
}

// The printer remembers the last line it returned. The second state is built anew but describes
// the same way, so next gives nullopt; the default state then gives a different line and is
// returned.
TEST(StateLine, ThePrinterSkipsARepeatedLine) {
  StateLinePrinter printer;
  EXPECT_EQ(printer.next(state(VpnStatus::connected, true)), "状态: connected [仅代理模式: SOCKS 127.0.0.1:10808, HTTP 127.0.0.1:10809]");
  EXPECT_EQ(printer.next(state(VpnStatus::connected, true)), std::nullopt);
  EXPECT_EQ(printer.next(VpnState()), "状态: disconnected");
}

}  // namespace
}  // namespace korvanta::app
