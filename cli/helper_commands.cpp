// `disconnect`, and the helper's line in `status`: the connection the privileged helper
// holds, whichever client made it.
#include <QTimer>
#include <cerrno>
#include <iostream>

#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"
#include "app/base/vpn/vpn_state.h"
#include "app/vpn/channel_call.h"
#include "app/vpn/qt_task_runner.h"
#include "channel/event_channel.h"
#include "channel/method_channel.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/headless_app.h"
#include "runner/helper/helper_client.h"
#include "runner/vpn/vpn_host.h"

namespace korvanta::cli {

namespace {

// The service's status word ("connected", …) as the user reads it.
std::string statusTitle(const std::string& status) {
  // There is no default branch: disconnected breaks out to the final return, and so would a value
  // added to the enum without a case here, which would then read as "未连接".
  switch (app::vpnStatusFromName(status)) {
    case app::VpnStatus::connecting: return app::translate("cli", "连接中");
    case app::VpnStatus::connected: return app::translate("cli", "已连接");
    case app::VpnStatus::disconnecting: return app::translate("cli", "断开中");
    case app::VpnStatus::paused: return app::translate("cli", "已暂停");
    case app::VpnStatus::error: return app::translate("cli", "出错");
    case app::VpnStatus::disconnected: break;
  }
  return app::translate("cli", "未连接");
}

// Resumes with the first state event of the stream (the helper sends the last one it saw
// as soon as a client listens), or with nothing after `waitMs`. Copies share one wait.
class FirstStateAwaiter {
 public:
  // Takes the channel by reference and keeps it for the whole wait, so the channel must outlive
  // the awaiter and its copies. readHelperState() gets this by declaring the channel first.
  FirstStateAwaiter(EventChannel& channel, int waitMs) : wait_(std::make_shared<Wait>(channel, waitMs)) {}

  // Suspends every time: the listener is registered in await_suspend(), so no state can be at hand
  // before that.
  bool await_ready() const noexcept { return false; }
  // Arms two ways to wake up, a state event and the timeout. Both go through finish(), so
  // whichever comes first resumes the coroutine and the other does nothing. The local pointer
  // keeps the Wait usable here even if the coroutine, and this awaiter with it, ends during
  // listen().
  void await_suspend(std::coroutine_handle<> waiting) {
    std::shared_ptr<Wait> wait = wait_;
    wait->timer.setSingleShot(true);
    // The timeout leaves `state` empty, which is how await_resume() reports that nothing came.
    QObject::connect(&wait->timer, &QTimer::timeout, [wait, waiting] { wait->finish(waiting); });
    wait->events.listen({}, {[wait, waiting](const EncodableValue& event) {
                               // An event that is not a map is skipped without ending the wait;
                               // the timer keeps running and a later map can still be the answer.
                               if (wait->done || !event.isMap()) return;
                               // Stored before finish(), because finish() runs the coroutine at
                               // once and await_resume() reads the state from there.
                               wait->state = event.asMap();
                               wait->finish(waiting);
                             },
                             {}, {}});
    wait->timer.start(wait->waitMs);
  }
  // Moves the map out, so the result can be taken one time. Nothing inside means the wait timed
  // out.
  std::optional<EncodableMap> await_resume() { return std::move(wait_->state); }

 private:
  struct Wait {
    Wait(EventChannel& channel, int ms) : events(channel), waitMs(ms) {}
    // The order matters: `done` goes first so that a second call returns at once, then the timer
    // and the subscription are stopped, and the resume comes last because the coroutine may run to
    // its end inside that call. No member is touched after it.
    void finish(std::coroutine_handle<> waiting) {
      if (done) return;
      done = true;
      timer.stop();
      events.cancel();
      waiting.resume();
    }
    EventChannel& events;
    int waitMs;
    bool done = false;
    std::optional<EncodableMap> state;
    QTimer timer;
  };
  std::shared_ptr<Wait> wait_;
};

// A missing key and a value of another type both give an empty string, so callers need no check of
// their own.
std::string text(const EncodableMap& map, const char* key) {
  const auto found = map.find(key);
  return found != map.end() && found->second.isString() ? found->second.asString() : std::string();
}

}  // namespace

// Ends in one of three ways: no connection (`running` false, the reason in `unreachable`), a
// connection without a state in time (`running` true, `status` empty), or a connection with the
// status and error texts filled in.
QCoro::Task<HelperState> readHelperState() {
  HelperState result;
  result.socket = HelperSocketPath();
  auto runner = std::make_shared<app::QtTaskRunner>();
  SysStatus error;
  // Declared before the channel that refers to it, and so destroyed after it when the coroutine
  // ends.
  const std::unique_ptr<StreamMessenger> helper = ConnectHelper(result.socket, runner, error);
  if (!helper) {
    result.unreachable = error.message;
    // EACCES alone counts as refused. Another failure, such as ENOENT for a missing socket, keeps
    // `refused` false and is printed as not running.
    result.refused = error.code == EACCES;
    co_return result;
  }
  result.running = true;
  EventChannel events(*helper, VpnHost::kEventChannel);
  // Waits at most one second, so a helper that accepts the connection but stays silent delays
  // `status` by that much and no more.
  FirstStateAwaiter first(events, 1000);
  const std::optional<EncodableMap> state = co_await first;
  if (state) {
    result.status = text(*state, "status");
    result.error = text(*state, "error");
  }
  co_return result;
}

// `refused` is tested first because a refused state also has `running` false; the other way round
// the user would be told that the service is down instead of how to get access.
void printHelperState(const HelperState& state) {
  if (state.refused) {
    std::cout << app::fillArgs(app::translate("cli", "VPN 服务: %1 — 没有使用权限，请把用户加入 "
                                                     "korvanta 组（sudo usermod -aG korvanta $USER）后重新登录"),
                               {state.socket})
              << "\n";
    return;
  }
  if (!state.running) {
    std::cout << app::fillArgs(app::translate("cli", "VPN 服务: 未运行 (%1: %2)"),
                               {state.socket, state.unreachable})
              << "\n";
    return;
  }
  if (state.status.empty()) {
    std::cout << app::fillArgs(app::translate("cli", "VPN 服务: %1 — 未连接"), {state.socket})
              << "\n";
    return;
  }
  std::string line =
      app::fillArgs(app::translate("cli", "VPN 服务: %1 — %2"), {state.socket, statusTitle(state.status)});
  // An error text is appended to whatever the status is: "error" with the text "timeout" ends the
  // line in "出错 (timeout)".
  if (!state.error.empty()) line += " (" + state.error + ")";
  std::cout << line << "\n";
}

QCoro::Task<void> printHelperState() {
  const HelperState state = co_await readHelperState();
  printHelperState(state);
}

// Connects, sends stopVpn, then puts the desktop proxy back. Without a connection or a successful
// reply it returns before the proxy step, so the proxy settings are not touched while the tunnel
// may still be up.
int runDisconnect() {
  return runOnEventLoop([]() -> QCoro::Task<int> {
    const std::string path = HelperSocketPath();
    auto runner = std::make_shared<app::QtTaskRunner>();
    SysStatus error;
    const std::unique_ptr<StreamMessenger> helper = ConnectHelper(path, runner, error);
    if (!helper) {
      std::cerr << HelperMissingText(path, error) << "\n";
      co_return kNothingUsable;
    }
    MethodChannel vpn(*helper, VpnHost::kMethodChannel);
    app::MethodCallAwaiter stop{vpn, "stopVpn", {}, {}};
    const MethodReply reply = co_await stop;
    if (!reply.isSuccess()) {
      // A reply can be neither success nor error; that case carries no message, so a fixed text
      // takes its place.
      const std::string reason =
          reply.isError() ? reply.errorMessage : app::translate("cli", "VPN 服务没有回答");
      std::cerr << app::fillArgs(app::translate("cli", "断开失败: %1"), {reason}) << "\n";
      co_return kNothingUsable;
    }
    // The window or `connect` that switched the proxy may be gone, and the tunnel it
    // pointed at is down now; a client still running puts back the same settings.
    if (!restoreDesktopProxyBackup())
      std::cerr << app::translate("cli", "未能恢复代理设置 (备份已损坏或桌面设置不可写)") << "\n";
    // Reached even when the proxy settings could not be put back: that is reported on standard
    // error, but the exit code speaks for the connection, which has ended.
    std::cout << app::translate("cli", "已断开") << "\n";
    co_return kOk;
  });
}

}  // namespace korvanta::cli
