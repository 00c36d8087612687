/*
 * Decides which connection changes deserve a desktop notice by comparing each state with the one
 * before it. The decision is a function of those two states alone; the class only remembers the
 * last state and applies the on/off switch.
 */
#include "app/base/vpn/connection_notices.h"

#include "app/base/core/user_text.h"
#include "app/base/vpn/connect_mode.h"

namespace korvanta::app {

namespace {

bool up(const VpnState& state) { return state.status() == VpnStatus::connected; }

// Falls back from the name to the id to empty text; the separator is added only after a non-empty
// node.
std::string nodeOf(const VpnState& state) {
  std::string node = state.serverName().value_or(state.serverId().value_or(""));
  if (state.proxyOnly())
    node += (node.empty() ? "" : " · ") + translate("vpn", title(ConnectMode::proxyOnly));
  return node;
}

}  // namespace

std::optional<DesktopNotice> connectionNotice(const VpnState& before, const VpnState& after) {
  if (!up(before) && up(after)) return DesktopNotice{translate("vpn", "已连接"), nodeOf(after)};
  const std::string error = after.errorMessage().value_or("");
  // A requested disconnect ends in a step from disconnecting to disconnected, which is not
  // underway and so gives no notice.
  const bool wasUnderway = up(before) || before.status() == VpnStatus::connecting;
  // The host reports a core that died as "disconnected" with the reason, and a failed
  // start as "error"; a disconnect the user asked for passes "disconnecting" first.
  if (wasUnderway && (after.status() == VpnStatus::error ||
                      (after.status() == VpnStatus::disconnected && !error.empty()))) {
    if (up(before)) {
      return DesktopNotice{translate("vpn", "连接已断开"),
                           error.empty() ? translate("vpn", "连接意外中断") : error};
    }
    return DesktopNotice{translate("vpn", "连接失败"),
                         error.empty() ? translate("vpn", "无法建立连接") : error};
  }
  // Only the turn to false counts, so repeated failed checks do not notify again.
  if (up(before) && up(after) && before.tunnelVerified() != false && after.tunnelVerified() == false)
    return DesktopNotice{translate("vpn", "无法访问网络"),
                         error.empty() ? translate("vpn", "连接仍在，但连通性检查失败") : error};
  return std::nullopt;
}

void ConnectionNotices::onState(const VpnState& state) {
  const std::optional<DesktopNotice> notice = connectionNotice(last_, state);
  // Updated even when notices are off, so switching them on later does not announce an old change.
  last_ = state;
  if (notice && show_ && (!enabled_ || enabled_())) show_(*notice);
}

}  // namespace korvanta::app
