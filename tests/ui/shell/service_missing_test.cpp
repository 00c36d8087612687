// The window when nobody serves the VPN (no helper, not root): it says why once when it
// opens, as plain text, and connecting shows the same text through the usual failure
// notice. Saves screenshots/service-missing-*.png.
#include "tests/ui/support/ui_harness.h"

#include "app/state/selected_server.h"
#include "runner/helper/user_proxy_service.h"
#include "runner/helper/vpn_service_link.h"

namespace korvanta::ui_test {
namespace {

// Markup in it must show as written.
const std::string kWhy = "Korvanta 的 VPN 服务没有运行（/run/<b>korvanta</b>/helper.sock：No such file）。";

TEST(ServiceMissing, TheWindowSaysWhyOnceAndConnectingShowsTheSameText) {
  UiHarness ui({.signedIn = true, .startupNotice = kWhy});
  const std::filesystem::path screenshots = std::filesystem::path(KORVANTA_BINARY_DIR) / "screenshots";
  ASSERT_NE(ui.find("startupNoticeDialog-text"), nullptr);
  EXPECT_EQ(ui.text("startupNoticeDialog-text").toStdString(), kWhy);
  EXPECT_EQ(ui.property("startupNoticeDialog-text", "textFormat").toInt(), Qt::PlainText);
  EXPECT_FALSE(ui.exists("startupNoticeDialog-cancel"));
  ui.grab(screenshots / "service-missing-notice-1024-light.png");
  ui.click("startupNoticeDialog-confirm");
  EXPECT_TRUE(ui.until([&] { return !ui.exists("startupNoticeDialog-text"); }));

  // The VPN calls are refused here as the program refuses them without a service.
  UserProxyService unavailable(ui.peer.os.proxySettings, ui.dir.path() / "proxy.backup",
                               UserProxyService::Leftover::restore, VpnServiceLink::refuseCalls(kWhy));
  unavailable.Register(ui.hostEnd());
  ASSERT_TRUE(ui.until([&] { return ui.container->selectedServer().value().has_value(); }));
  ui.click("homeConnectTap");
  ASSERT_TRUE(ui.until([&] { return ui.snack().toStdString().find(kWhy) != std::string::npos; }))
      << ui.snack().toStdString();
  EXPECT_EQ(ui.property("snackBarText", "textFormat").toInt(), Qt::PlainText);
  EXPECT_NE(ui.text("homeError").toStdString().find(kWhy), std::string::npos);
  ui.grab(screenshots / "service-missing-connect-1024-light.png");

  // Once: a new screen does not bring the notice back.
  ui.router().go("/settings");
  ui.settle(200);
  EXPECT_FALSE(ui.exists("startupNoticeDialog-text"));
}

}  // namespace
}  // namespace korvanta::ui_test
