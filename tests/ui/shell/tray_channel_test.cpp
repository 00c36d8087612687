// The host's tray channel and icon: "init" by window and tray availability, texts by
// language, tooltip and menu by state, menu commands sent to the app, and "quit".
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <optional>

#include "app/vpn/qt_task_runner.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "tests/unit/app_qt/vpn/vpn_peer.h"
#include "tray_channel.h"

namespace korvanta::shell {
namespace {

using app::test_support::waitFor;

// Stands in for the host's main window. It keeps the tray pointer it is handed without owning it
// and only counts the other calls, so it is still there to inspect after destroyWindow().
struct RecordingWindow : TrayHostWindow {
  void setTray(TrayIcon* t) override { tray = t; }
  void showAndRaise() override { ++shown; }
  void destroyWindow() override { ++destroyed; }
  TrayIcon* tray = nullptr;
  int shown = 0;
  int destroyed = 0;
};

// A flattened MethodReply. An error leaves both flags false and fills code and message; a call
// that got no answer leaves every field at its default.
struct Reply {
  bool success = false;
  bool notImplemented = false;
  std::string value, code, message;
};

// Plays the app's side against a real TrayChannel: `app` and `channel` sit on the two ends of one
// in-process messenger pair, so calls and menu commands pass through the messenger in both
// directions.
class TrayChannelTest : public ::testing::Test {
 protected:
  TrayChannelTest() {
    // What the host sends to the app module.
    app.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
      received.push_back(call.method);
      result.success();
    });
  }

  // Emplacing destroys any earlier channel first, so a test can call this again to start over
  // uninitialized. The flags are captured by value because the channel calls these lambdas after
  // this function has returned.
  void makeChannel(bool withWindow = true, bool trayAvailable = true) {
    TrayChannelOptions options;
    options.window = [this, withWindow]() -> TrayHostWindow* {
      return withWindow ? &window : nullptr;
    };
    options.trayAvailable = [trayAvailable] { return trayAvailable; };
    options.quit = [this] { ++quits; };
    channel.emplace(*ends.host, options);
  }

  // Sends one call from the app's end and waits for its answer, so the host has handled it before
  // the next test line runs. A success value that is not a string leaves `value` empty.
  Reply call(const std::string& method, EncodableValue arguments = {}) {
    std::optional<Reply> reply;
    app.invokeMethod(method, arguments, [&](const MethodReply& r) {
      Reply out;
      if (r.isSuccess()) {
        out.success = true;
        if (const auto* text = std::get_if<std::string>(&r.value.variant())) out.value = *text;
      } else if (r.isError()) {
        out.code = r.errorCode;
        out.message = r.errorMessage;
      } else {
        out.notImplemented = true;
      }
      reply = out;
    });
    EXPECT_TRUE(waitFor([&] { return reply.has_value(); }));
    return reply.value_or(Reply{});
  }

  static EncodableValue map(std::initializer_list<std::pair<const char*, EncodableValue>> items) {
    EncodableMap out;
    for (const auto& [key, value] : items) out[std::string(key)] = value;
    return EncodableValue(out);
  }

  // Looks the action up by object name on each use, since the tray exists only between "init" and
  // "quit". Null without a tray or when the name is unknown.
  QAction* action(const char* name) {
    return window.tray ? window.tray->menu()->findChild<QAction*>(name) : nullptr;
  }

  // Members are built in declaration order: the runners before the messenger pair that uses them,
  // and the pair before the method channel on its app end. The window precedes `channel`, so it
  // outlives it.
  std::shared_ptr<app::QtTaskRunner> appRunner = std::make_shared<app::QtTaskRunner>();
  std::shared_ptr<app::QtTaskRunner> hostRunner = std::make_shared<app::QtTaskRunner>();
  InProcessMessenger::Pair ends = InProcessMessenger::createPair(appRunner, hostRunner);
  MethodChannel app{*ends.app, TrayChannel::kName};
  RecordingWindow window;
  std::optional<TrayChannel> channel;
  std::vector<std::string> received;
  int quits = 0;
};

TEST_F(TrayChannelTest, InitNeedsTheWindowAndATrayAndHappensOnce) {
  makeChannel(/*withWindow=*/false);
  Reply noWindow = call("init", map({{"lang", EncodableValue(0)}}));
  EXPECT_EQ(noWindow.code, "NOSTARTUP");
  EXPECT_EQ(noWindow.message, "main window not ready");

  makeChannel(/*withWindow=*/true, /*trayAvailable=*/false);
  Reply noTray = call("init", map({{"lang", EncodableValue(0)}}));
  EXPECT_EQ(noTray.code, "NOSTARTUP");
  EXPECT_EQ(window.tray, nullptr) << "without a tray the window keeps closing normally";

  makeChannel();
  // Language 1 gives the English texts, 0 the Chinese ones.
  EXPECT_EQ(call("init", map({{"lang", EncodableValue(1)}})).value, "ok");
  ASSERT_NE(window.tray, nullptr);
  EXPECT_EQ(window.tray->toolTip(), "Korvanta - Disconnected");
  // A second "init" still succeeds, but its language 0 is ignored.
  EXPECT_EQ(call("init", map({{"lang", EncodableValue(0)}})).value, "already-initialized");
  EXPECT_EQ(window.tray->toolTip(), "Korvanta - Disconnected") << "the language stays";
}

// The app's language switches while the icon is up: menu and tooltip follow, the state stays.
TEST_F(TrayChannelTest, SetLangSwitchesTheMenuAndTooltip) {
  makeChannel();
  ASSERT_EQ(call("init", map({{"lang", EncodableValue(0)}})).value, "ok");
  // A state other than the initial one, so that a language switch that reset it would show as
  // "Disconnected".
  ASSERT_EQ(call("setVpnState", map({{"state", EncodableValue(std::string("connected"))}})).value, "ok");
  EXPECT_EQ(call("setLang", map({{"lang", EncodableValue(1)}})).value, "ok");
  EXPECT_EQ(window.tray->toolTip(), "Korvanta - Connected");
  EXPECT_EQ(action("trayToggle")->text(), "Disconnect");
  EXPECT_EQ(action("trayExit")->text(), "Exit");
  EXPECT_EQ(call("setLang", map({{"lang", EncodableValue(0)}})).value, "ok");
  EXPECT_EQ(window.tray->toolTip(), "已连接");
  EXPECT_EQ(action("trayToggle")->text(), "暂停连接");
}

TEST_F(TrayChannelTest, CallsBeforeInitAreRefusedAndUnknownOnesNotImplemented) {
  makeChannel();
  for (const char* method : {"setVpnState", "showNotification", "setLang"}) {
    SCOPED_TRACE(method);
    // The same arguments go to all three methods: "setLang" gets no "lang" here and is still
    // refused for the missing tray.
    const Reply reply = call(method, map({{"state", EncodableValue(std::string("connected"))}}));
    EXPECT_EQ(reply.code, "NOT_READY");
    EXPECT_EQ(reply.message, "tray not initialized");
  }
  EXPECT_TRUE(call("blink").notImplemented);
}

TEST_F(TrayChannelTest, TooltipAndMenuFollowTheState) {
  makeChannel();
  ASSERT_EQ(call("init", map({{"lang", EncodableValue(0)}})).value, "ok");
  EXPECT_EQ(window.tray->toolTip(), "未连接");
  // The toggle offers to pause only when connected, and is disabled during the two transitions.
  struct Case {
    const char* state;
    const char* tooltip;
    const char* toggle;
    bool toggleEnabled;
  } cases[] = {
      {"connecting", "连接中", "启动连接", false},
      {"connected", "已连接", "暂停连接", true},
      {"disconnecting", "断开中", "启动连接", false},
      {"error", "未连接", "启动连接", true},
      {"disconnected", "未连接", "启动连接", true},
  };
  // One tray runs through all rows, so each also checks the change from the row before: "error"
  // has to enable the toggle that "disconnecting" disabled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(call("setVpnState", map({{"state", EncodableValue(std::string(c.state))}})).value,
              "ok");
    EXPECT_EQ(window.tray->toolTip(), QString::fromUtf8(c.tooltip));
    QAction* toggle = action("trayToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QString::fromUtf8(c.toggle));
    EXPECT_EQ(toggle->isEnabled(), c.toggleEnabled);
    EXPECT_EQ(action("trayShow")->text(), "显示主窗口");
    EXPECT_TRUE(action("trayShow")->font().bold());
    EXPECT_EQ(action("trayExit")->text(), "退出");
  }
}

TEST_F(TrayChannelTest, MenuCommandsAskTheAppAndShowStaysInTheHost) {
  makeChannel();
  ASSERT_EQ(call("init", map({{"lang", EncodableValue(0)}})).value, "ok");
  // The toggle's command depends on the state: it asks to connect now, while disconnected, and to
  // disconnect after the state call below.
  action("trayToggle")->trigger();
  call("setVpnState", map({{"state", EncodableValue(std::string("connected"))}}));
  action("trayToggle")->trigger();
  action("trayExit")->trigger();
  // Menu commands reach the app asynchronously, so wait for all three before comparing their
  // order.
  ASSERT_TRUE(waitFor([&] { return received.size() == 3; }));
  EXPECT_EQ(received, (std::vector<std::string>{"onConnectRequested", "onDisconnectRequested",
                                                "onQuitRequested"}));

  action("trayShow")->trigger();
  EXPECT_EQ(window.shown, 1);
  window.tray->menuCommand(TrayIcon::kShowCommand);
  EXPECT_EQ(window.shown, 2);
  // Delivers anything still queued for the app; without this a wrongly sent message could arrive
  // after the check and go unnoticed.
  QCoreApplication::processEvents();
  EXPECT_EQ(received.size(), 3u) << "showing the window sends nothing to the app";
}

TEST_F(TrayChannelTest, QuitRemovesTheTrayThenTheWindowAndEndsTheLoop) {
  makeChannel();
  ASSERT_EQ(call("init", map({{"lang", EncodableValue(0)}})).value, "ok");
  EXPECT_EQ(call("quit").value, "ok");
  // Only setTray() writes this pointer, so null means the window was told that its tray is gone.
  EXPECT_EQ(window.tray, nullptr);
  EXPECT_EQ(channel->tray(), nullptr);
  EXPECT_EQ(window.destroyed, 1);
  EXPECT_EQ(quits, 1);
  // The quit callback only counts here, so the channel can still answer, and it does so as it did
  // before "init".
  EXPECT_EQ(call("setVpnState", map({{"state", EncodableValue(std::string("connected"))}})).code,
            "NOT_READY");
}

// "error" has no tray state of its own, which is why its row in the state table above matches
// "disconnected".
TEST(TrayStateFromText, UnknownTextsAreDisconnected) {
  EXPECT_EQ(trayStateFromText("connected"), TrayState::Connected);
  EXPECT_EQ(trayStateFromText("connecting"), TrayState::Connecting);
  EXPECT_EQ(trayStateFromText("disconnecting"), TrayState::Disconnecting);
  EXPECT_EQ(trayStateFromText("error"), TrayState::Disconnected);
  EXPECT_EQ(trayStateFromText(""), TrayState::Disconnected);
}

}  // namespace
}  // namespace korvanta::shell
