// What a change of the connection state tells the desktop.
#include "app/base/vpn/connection_notices.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvanta::app {
namespace {

// Builds a state by applying one set of changes to a default VpnState. The server name is fixed,
// so it is the body that rows expecting 已连接 look for. Leaving out verified means no check result
// yet, which differs from false, a check that failed.
VpnState state(VpnStatus status, std::optional<std::string> error = std::nullopt,
               std::optional<bool> verified = std::nullopt, bool proxyOnly = false) {
  VpnState::Changes changes;
  changes.status = status;
  changes.serverName = "东京 01";
  changes.errorMessage = std::move(error);
  changes.tunnelVerified = verified;
  changes.proxyOnly = proxyOnly;
  return VpnState().copyWith(changes);
}

// Each row is one transition, and the notice depends on both ends of it. Reaching error from
// connecting is a failed start (连接失败), while reaching it from connected is a lost connection
// (连接已断开). A failed check is told once: false after true or after no result gives a notice, false
// after false does not, even when the message changed.
TEST(ConnectionNotice, TellsOfUpsUnaskedEndsAndLostReachOnly) {
  const VpnState idle;
  const VpnState connecting = state(VpnStatus::connecting);
  const VpnState connected = state(VpnStatus::connected);
  const std::string died = "xray exited unexpectedly (code 2); check xray.log";
  const struct {
    const char* name;
    VpnState before;
    VpnState after;
    std::optional<DesktopNotice> notice;
  } cases[] = {
      {"came up", connecting, connected, DesktopNotice{"已连接", "东京 01"}},
      {"came up proxy-only", connecting, state(VpnStatus::connected, {}, {}, true),
       DesktopNotice{"已连接", "东京 01 · 仅代理模式"}},
      {"followed a connection made elsewhere", idle, connected, DesktopNotice{"已连接", "东京 01"}},
      {"traffic on a connection", connected, connected, std::nullopt},
      {"a start that failed", connecting, state(VpnStatus::error, "tunnel setup failed"),
       DesktopNotice{"连接失败", "tunnel setup failed"}},
      {"the core died", connected, state(VpnStatus::disconnected, died), DesktopNotice{"连接已断开", died}},
      {"an error while up", connected, state(VpnStatus::error), DesktopNotice{"连接已断开", "连接意外中断"}},
      // What the user asked for needs no telling.
      {"a disconnect begins", connected, state(VpnStatus::disconnecting), std::nullopt},
      {"a disconnect ends", state(VpnStatus::disconnecting), idle, std::nullopt},
      {"a cancelled start", connecting, state(VpnStatus::disconnecting), std::nullopt},
      {"an old error cleared", state(VpnStatus::error, "x"), idle, std::nullopt},
      {"the check failed", state(VpnStatus::connected, {}, true),
       state(VpnStatus::connected, "tunnel not reachable: DNS", false),
       DesktopNotice{"无法访问网络", "tunnel not reachable: DNS"}},
      {"the first check failed", connected, state(VpnStatus::connected, "tunnel not reachable: x", false),
       DesktopNotice{"无法访问网络", "tunnel not reachable: x"}},
      {"the check still fails", state(VpnStatus::connected, "a", false), state(VpnStatus::connected, "b", false),
       std::nullopt},
      {"the check passed", connected, state(VpnStatus::connected, {}, true), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(connectionNotice(c.before, c.after), c.notice);
  }
}

TEST(ConnectionNotices, ShowsEachNoticeOnceAndNoneWhileTurnedOff) {
  bool enabled = true;
  std::vector<std::string> shown;
  // Both lambdas capture by reference, so flipping enabled later takes effect on the next state.
  // The flag and the list are declared before notices and therefore outlive it.
  ConnectionNotices notices([&] { return enabled; },
                            [&](const DesktopNotice& notice) { shown.push_back(notice.title + ": " + notice.body); });
  notices.onState(state(VpnStatus::connecting));
  notices.onState(state(VpnStatus::connected));
  notices.onState(state(VpnStatus::connected));
  enabled = false;
  // This transition would give a 连接已断开 notice, but it falls while notices are off and is dropped,
  // not kept for later.
  notices.onState(state(VpnStatus::disconnected, "xray exited"));
  notices.onState(state(VpnStatus::connecting));
  enabled = true;
  // States are still followed while notices are off. The previous state is therefore connecting,
  // which makes this 连接失败; had the last state seen been the earlier connected one, the title would
  // be 连接已断开.
  notices.onState(state(VpnStatus::error, "refused"));
  EXPECT_EQ(shown, (std::vector<std::string>{"已连接: 东京 01", "连接失败: refused"}));
}

}  // namespace
}  // namespace korvanta::app
