// The window's connect button end to end, inside a network namespace of the test's own:
// the host on the real Linux layer with the stand-in Xray core, the dev operator, and the
// home screen showing each state until the tunnel is verified; disconnecting leaves the
// namespace's network and the desktop's proxy settings as they were. Needs root.
#include <gtest/gtest.h>

#include "app/state/selected_server.h"
#include "tests/netns/support/hosted_app.h"
#include "tests/ui/support/ui_harness.h"

namespace korvanta::ui_test {
namespace {

TEST(WindowConnectNetns, ConnectButtonVerifiesTheTunnelAndDisconnectsCleanly) {
  if (!test::NetworkNamespace::available()) GTEST_SKIP() << "needs root and ip netns";
  app::LocalStorage storage;  // outlives the app module that writes to it
  test::HostedApp hosted([](int fastPort, int slowPort) {
    return test::trojanLink(test::kPeerAddress, slowPort, "slow") + "\n" +
           test::trojanLink(test::kPeerAddress, fastPort, "fast") + "\n";
  });
  app::ProviderContainer& container = hosted.startWith(storage);
  container.bindAppListeners();
  await(container.auth().login("demo", hosted.demoPassword()));
  ASSERT_TRUE(waitFor([&] { return container.selectedServer().value().has_value(); },
                      std::chrono::seconds(30)));
  const std::string networkBefore = hosted.networkSnapshot();
  const std::string proxyBefore = hosted.kioslaverc();

  WindowDriver ui;
  ui.open(container, 1024, 675);
  ASSERT_NE(ui.find("homePage"), nullptr);
  EXPECT_EQ(ui.text("homeConnectLabel"), "未连接");

  ui.click("homeConnectTap");
  EXPECT_TRUE(ui.until([&] { return ui.text("homeConnectLabel") == "已连接 · Google 已通"; },
                       30'000))
      << "label: " << ui.text("homeConnectLabel").toStdString();
  EXPECT_TRUE(ui.text("homeStatusTitle").startsWith("已连接到 fast"))
      << ui.text("homeStatusTitle").toStdString();
  EXPECT_TRUE(hosted.tunnelDeviceExists());

  ui.click("homeConnectTap");
  EXPECT_TRUE(ui.until([&] { return ui.text("homeConnectLabel") == "未连接"; }, 30'000));
  EXPECT_EQ(ui.text("homeStatusTitle"), "未连接");
  EXPECT_TRUE(ui.until([&] { return hosted.networkSnapshot() == networkBefore; }, 10'000))
      << hosted.networkSnapshot();
  EXPECT_EQ(hosted.kioslaverc(), proxyBefore);
  ui.close();
}

}  // namespace
}  // namespace korvanta::ui_test
