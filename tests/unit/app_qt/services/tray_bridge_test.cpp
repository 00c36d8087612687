// The tray bridge over "com.korvanta/tray" against a host end that records what it gets
// and can fail on request, everything on the Qt event loop.
#include "tests/unit/app_qt/vpn/vpn_peer.h"

#include <gtest/gtest.h>

#include "app/services/tray_event_router.h"
#include "tests/unit/app_qt/services/tray_host.h"
#include "app/services/tray_service.h"
#include "app/vpn/vpn_manager.h"
#include "channel/method_channel.h"
#include "tests/unit/app_qt/api/await_task.h"

namespace korvanta::app {
namespace {

using test_support::await;
using test_support::waitFor;

// Six statuses share the four texts the icon knows. A paused or failed connection has no text of
// its own and is shown as disconnected.
TEST(TrayStateText, ErrorAndPausedShowAsDisconnected) {
  const std::pair<VpnStatus, const char*> cases[] = {
      {VpnStatus::connected, "connected"},         {VpnStatus::connecting, "connecting"},
      {VpnStatus::disconnecting, "disconnecting"}, {VpnStatus::disconnected, "disconnected"},
      {VpnStatus::paused, "disconnected"},         {VpnStatus::error, "disconnected"},
  };
  for (const auto& [status, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_STREQ(TrayService::trayStateText(status), text);
  }
}

// Both ends of the tray channel in one process: the service under test on the app's end and the
// recording host on the other. The exit callback only counts, so a quit does not end the test
// program.
class TrayBridgeTest : public ::testing::Test {
 protected:
  TrayBridgeTest() : host(*peer.ends.host) {}

  test_support::VpnPeer peer;
  test_support::TrayHost host;
  int exits = 0;
  TrayService tray{*peer.ends.app, [this] { ++exits; }};
};

// Four calls are expected in all. The state and the notification before the init are dropped and
// not sent later, and the second init sends nothing. Then come "disconnected" for the error,
// nothing for paused, "connected", and the notification.
TEST_F(TrayBridgeTest, NothingIsPushedBeforeInitAndInitIsSentOnce) {
  tray.setVpnState(VpnStatus::connected);
  tray.showNotification("已连接", "早了");
  await(tray.ensureInitialized());
  await(tray.ensureInitialized());
  tray.setVpnState(VpnStatus::error);
  tray.setVpnState(VpnStatus::paused);  // the same text for the icon: not sent again
  tray.setVpnState(VpnStatus::connected);
  tray.showNotification("已连接", "东京 01");
  // The messages reach the host through the event loop, so the test waits for the full number
  // before it indexes into the calls.
  ASSERT_TRUE(waitFor([&] { return host.calls.size() == 4; }));
  EXPECT_EQ(host.calls[0].method, "init");
  EXPECT_EQ(host.calls[0].arguments.asMap().at("lang"), korvanta::EncodableValue(0));
  EXPECT_EQ(host.states(), (std::vector<std::string>{"disconnected", "connected"}));
  EXPECT_EQ(host.calls[3].method, "showNotification");
  EXPECT_EQ(host.calls[3].arguments, korvanta::EncodableValue(korvanta::EncodableMap{
                                         {"title", "已连接"}, {"body", "东京 01"}}));
}

// The host records a call before it answers with an error, so init, the state and quit are all
// counted. The service still regards itself as initialised after the failed init, and the failed
// quit leads to the exit callback, called once.
TEST_F(TrayBridgeTest, FailedInitLeavesPushesOnAndQuitFallsBackToExit) {
  host.failing = true;
  await(tray.ensureInitialized());
  EXPECT_TRUE(tray.initialized());
  tray.setVpnState(VpnStatus::connecting);
  await(tray.quitApp());
  ASSERT_TRUE(waitFor([&] { return host.calls.size() == 3; }));
  EXPECT_EQ(host.calls[2].method, "quit");
  EXPECT_EQ(exits, 1);
}

TEST_F(TrayBridgeTest, QuitBeforeInitExitsWithoutMessagingTheHost) {
  await(tray.quitApp());
  EXPECT_EQ(exits, 1);
  // One pass of the loop gives a message sent by mistake the chance to arrive, so the empty list
  // means something.
  QCoreApplication::processEvents();
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(TrayBridgeTest, RouterAnswersRequestsAndFollowsTheWindowsLife) {
  peer.start();
  VpnManagerSettings vpn;
  vpn.probeFirstDelay = std::chrono::hours(1);
  vpn.trafficInterval = std::chrono::hours(1);
  vpn.diagnostics = [](const std::string&, const std::string&, const std::optional<std::string>&) {};
  VpnManager manager(*peer.ends.app, vpn);
  manager.init();
  // The three getters give the orchestrator no selected node, default settings and no user, so a
  // connect request cannot lead to a connection and has to end on a screen instead.
  ConnectOrchestrator orchestrator(
      manager, {[] { return std::optional<ServerNode>(); }, [] { return AppSettings(); },
                [] { return std::optional<UserProfile>(); }});
  // The router asks for this through its callback on each request, so changing the variable later
  // plays the window going away without a new router.
  bool mounted = true;
  std::vector<std::string> routes;
  TrayEventRouter router(tray, orchestrator,
                         {[&] { return mounted; },
                          [&](const std::string& route, bool) { routes.push_back(route); }});
  router.bind();

  std::vector<std::string> replies;
  // Sends a request from the host's end to the app, the way the tray menu would. The reply comes
  // later through the event loop, which is why the tests wait on the collected replies.
  auto ask = [&](const std::string& method) {
    host.channel.invokeMethod(method, {}, [&](const korvanta::MethodReply& reply) {
      replies.push_back(reply.isSuccess() ? "ok" : "failed");
    });
  };
  ask("onShowRequested");
  ask("onConnectRequested");  // no node: the home screen
  ask("somethingElse");
  // Three replies but two routes: the unknown method is answered with success too, yet leads to no
  // screen.
  ASSERT_TRUE(waitFor([&] { return replies.size() == 3 && routes.size() == 2; }));
  EXPECT_EQ(replies, (std::vector<std::string>{"ok", "ok", "ok"}));
  EXPECT_EQ(routes, (std::vector<std::string>{"/", "/"}));

  mounted = false;  // the window content is gone
  ask("onShowRequested");
  // With the content gone the request is still answered, so the host is not left waiting, but the
  // number of routes must stay at two.
  ASSERT_TRUE(waitFor([&] { return replies.size() == 4; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(routes.size(), 2u);

  ask("onQuitRequested");  // tray never initialised: the app ends by itself
  ASSERT_TRUE(waitFor([&] { return exits == 1; }));
  manager.dispose();
}

}  // namespace
}  // namespace korvanta::app
