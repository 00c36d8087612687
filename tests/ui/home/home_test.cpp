// The home screen: its text and colour rules per connection state and profile, and the
// connect button driving the host VPN service on the fake OS layer.
#include "tests/ui/support/ui_harness.h"

#include "app/state/selected_server.h"
#include "app/state/server_list_notifier.h"
#include "home_texts.h"

namespace korvanta::ui_test {
namespace {

using app::VpnState;
using app::VpnStatus;
using app::home::ButtonContent;

// Overlays the given fields on a default VpnState. `verified` carries three meanings once the
// status is connected: true is a tunnel that was proved to work, false one found broken, and
// nullopt one still being checked. The table below relies on that to get three different looks out
// of a single status.
VpnState stateOf(VpnStatus status, std::optional<bool> verified = std::nullopt,
                 std::optional<std::string> error = std::nullopt) {
  VpnState::Changes changes;
  changes.status = status;
  changes.tunnelVerified = verified;
  changes.errorMessage = std::move(error);
  return VpnState().copyWith(changes);
}

// Each row checks the button and the status card against the same state, because they don't always
// agree: while connecting, the button reads 连接中... but the card still reads 未连接. Only the verified
// connection pulses, and only the two transitional states refuse a tap, so an error, a broken
// tunnel and a connection still verifying can all be acted on.
TEST(HomeTexts, ConnectButtonAndStatusCardFollowTheState) {
  struct Case {
    const char* name;
    VpnState state;
    ButtonContent content;
    const char* label;
    const char* color;
    bool pulse;
    bool tap;
    const char* statusIcon;
    const char* statusTitle;
  } cases[] = {
      {"error", stateOf(VpnStatus::error, std::nullopt, "boom"), ButtonContent::errorIcon,
       "连接失败", "error", false, true, "cloud_off", "未连接"},
      {"broken", stateOf(VpnStatus::connected, false), ButtonContent::errorIcon, "Tunnel 已断",
       "error", false, true, "sync_problem", "已连接 东京 但 tunnel 不可达"},
      {"online", stateOf(VpnStatus::connected, true), ButtonContent::successImage,
       "已连接 · Google 已通", "primary", true, true, "cloud_done",
       "已连接到 东京 · Google 已通"},
      {"verifying", stateOf(VpnStatus::connected), ButtonContent::smallSpinner,
       "正在验证 tunnel…", "tertiary", false, true, "sync_problem", "已连接 东京 · 正在验证…"},
      {"connecting", stateOf(VpnStatus::connecting), ButtonContent::spinner, "连接中...",
       "tertiary", false, false, "cloud_off", "未连接"},
      {"disconnecting", stateOf(VpnStatus::disconnecting), ButtonContent::spinner, "断开中...",
       "tertiary", false, false, "cloud_off", "未连接"},
      {"disconnected", stateOf(VpnStatus::disconnected), ButtonContent::idleImage, "未连接",
       "outline", false, true, "cloud_off", "未连接"},
      {"paused", stateOf(VpnStatus::paused), ButtonContent::idleImage, "未连接", "outline", false,
       true, "cloud_off", "未连接"},
  };
  for (const Case& c : cases) {
    // The checks are shared by all rows, so the trace is what tells a failure of one row from
    // another.
    SCOPED_TRACE(c.name);
    const app::home::ConnectButtonLook look = app::home::connectButtonLook(c.state);
    EXPECT_EQ(look.content, c.content);
    EXPECT_EQ(look.label, QString::fromUtf8(c.label));
    EXPECT_EQ(look.color, c.color);
    EXPECT_EQ(look.pulse, c.pulse);
    EXPECT_EQ(app::home::connectTapEnabled(c.state), c.tap);
    // The server name is passed in rather than read from the state. It shows up only in the titles
    // of the connected rows; the others read 未连接 whatever name is given.
    const app::home::StatusCardLook card = app::home::statusCardLook(c.state, "东京");
    EXPECT_EQ(card.icon, c.statusIcon);
    EXPECT_EQ(card.title, QString::fromUtf8(c.statusTitle));
  }
}

// Several rows match more than one rule, which is what fixes the precedence. With 3 days left and
// 100 of 100 bytes used, a profile is both expiring and over quota, and the quota banner wins. The
// limits sit between neighbouring rows: 99 of 100 used is still quiet and 100 is not, 8 days is
// quiet and 7 is expiring. A quota of 0 never counts as used up, as the row with 5 bytes used
// shows.
TEST(HomeTexts, MembershipBannerTakesTheFirstMatchingRow) {
  // Built from noon in local time, so the day printed is 2027-03-04 in whatever time zone the test
  // runs.
  const app::DateTime expiry = app::fromEpochMs(
      QDateTime(QDate(2027, 3, 4), QTime(12, 0)).toMSecsSinceEpoch());
  // daysLeft is given apart from the expiry that all rows share, so the 7 and 8 day cases don't
  // depend on today's date.
  auto profile = [&](const char* tier, bool member, int days, std::int64_t quota,
                     std::int64_t used, const char* status) {
    app::UserProfile p;
    p.tier = tier;
    p.isMember = member;
    p.daysLeft = days;
    p.quotaBytes = quota;
    p.usedBytes = used;
    p.status = status;
    p.expiresAt = expiry;
    return p;
  };
  struct Case {
    const char* name;
    app::UserProfile profile;
    const char* title;
    const char* subtitle;
    const char* action;
    const char* color;
    bool quiet;
  } cases[] = {
      {"platinum", profile("platinum", true, 30, 0, 0, "active"), "铂金会员",
       "有效期至 2027-03-04 · 剩余 30 天", "查看", "#5B8FC7", true},
      {"bronze", profile("bronze", true, 8, 100, 99, "active"), "青铜会员",
       "有效期至 2027-03-04 · 剩余 8 天", "查看", "#B87A3C", true},
      {"other tier", profile("gold", true, 20, 0, 0, "active"), "免费会员",
       "有效期至 2027-03-04 · 剩余 20 天", "查看", "outline", true},
      {"over quota beats expiring", profile("bronze", true, 3, 100, 100, "active"),
       "本月流量已用完", "升级套餐或等待下个周期重置", "升级", "error", false},
      {"expiring", profile("platinum", true, 7, 0, 5, "active"), "会员即将到期",
       "还剩 7 天，续费可叠加时长", "续费", "tertiary", false},
      {"not a member", profile("none", false, 0, 0, 0, "active"), "开通会员即可连接",
       "购买后订阅自动配置，无需手动导入", "立即开通", "primary", false},
      {"disabled", profile("platinum", false, 0, 0, 0, "disabled"), "开通会员即可连接",
       "账号已被禁用，请联系客服", "立即开通", "primary", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const app::home::MembershipBanner banner = app::home::membershipBanner(c.profile);
    EXPECT_EQ(banner.title, QString::fromUtf8(c.title));
    EXPECT_EQ(banner.subtitle, QString::fromUtf8(c.subtitle));
    EXPECT_EQ(banner.action, QString::fromUtf8(c.action));
    EXPECT_EQ(banner.color, c.color);
    // Only quiet or not quiet is compared; a row doesn't say which of the other styles a banner
    // has.
    EXPECT_EQ(banner.style == app::home::BannerStyle::quiet, c.quiet);
  }
  // A profile without an expiry gets a dash instead of a date.
  EXPECT_EQ(app::home::membershipDate(std::nullopt), "—");
}

// Signs in and waits until provisioning has put the account's nodes in place.
void waitForNodes(UiHarness& ui) {
  // ASSERT_TRUE returns from the function it stands in, which is why this helper has to return
  // void.
  ASSERT_TRUE(ui.until([&] { return ui.container->selectedServer().value().has_value(); }));
}

// Follows one connection through its whole life on screen: idle, verifying, idle again. The
// recorder confirms that each tap reached the host and didn't merely change the label.
TEST(HomeScreen, ConnectsAndDisconnectsThroughTheHost) {
  UiHarness ui({.signedIn = true});
  waitForNodes(ui);
  // The name is read from the selected server instead of being written here, so the test holds for
  // whichever node provisioning selected.
  const QString remark =
      QString::fromStdString(ui.container->selectedServer().value()->remark);
  ASSERT_NE(ui.find("homePage"), nullptr);
  EXPECT_EQ(ui.text("homeServerName"), remark);
  EXPECT_EQ(ui.text("homeConnectLabel"), "未连接");
  EXPECT_EQ(ui.text("homeBannerTitle"), "铂金会员");
  EXPECT_FALSE(ui.exists("homeDuration"));
  EXPECT_FALSE(ui.exists("homeSpeedCard")) << "no traffic sample has arrived yet";

  ui.click("homeConnectTap");
  // The fake host answers its DNS check at once; the app's own probe is held back, so the
  // tunnel stays unverified.
  ASSERT_TRUE(ui.until([&] { return ui.text("homeConnectLabel") == "正在验证 tunnel…"; }))
      << ui.text("homeConnectLabel").toStdString() << " / " << ui.snack().toStdString();
  // The recorder keeps the calls the host received; a null result means that no call of that name
  // arrived.
  EXPECT_NE(ui.peer.recorder.last("startVpn"), nullptr);
  EXPECT_EQ(ui.text("homeStatusTitle"), "已连接 " + remark + " · 正在验证…");
  EXPECT_TRUE(ui.text("homeDuration").startsWith("时长："));
  EXPECT_TRUE(ui.text("homeBytesIn").startsWith("下载："));
  EXPECT_TRUE(ui.enabled("homeConnectTap")) << "a verifying connection can be cut";

  // The same control connects and disconnects. What a tap does depends on the state, so the label
  // must have left 未连接 before this second tap.
  ui.click("homeConnectTap");
  ASSERT_TRUE(ui.until([&] { return ui.text("homeConnectLabel") == "未连接"; }));
  EXPECT_NE(ui.peer.recorder.last("stopVpn"), nullptr);
  EXPECT_EQ(ui.text("homeStatusTitle"), "未连接");
  EXPECT_FALSE(ui.exists("homeDuration"));
}

// A live connection decides the line, and the stored setting counts only when there is none. A
// proxy-only connection that is starting or up shows its ports although the setting says TUN; once
// it ends in an error, the line goes back to the setting.
TEST(HomeTexts, TheModeLineFollowsTheConnectionThenTheSetting) {
  using app::ConnectMode;
  // stateOf has no way to set proxyOnly, so these rows build their states here.
  const auto proxyOnly = [](VpnStatus status) {
    VpnState::Changes changes;
    changes.status = status;
    changes.proxyOnly = true;
    return VpnState().copyWith(changes);
  };
  const QString ports = "仅代理模式 · 系统代理 127.0.0.1:10808 (SOCKS) / 10809 (HTTP)";
  const struct {
    const char* name;
    VpnState state;
    ConnectMode stored;
    QString line;
  } cases[] = {
      {"idle, tunnel next", VpnState(), ConnectMode::tun, "全局模式（TUN）"},
      {"idle, proxy-only next", VpnState(), ConnectMode::proxyOnly, "仅代理模式"},
      {"a proxy-only connection starting", proxyOnly(VpnStatus::connecting), ConnectMode::tun, ports},
      {"a proxy-only connection up", proxyOnly(VpnStatus::connected), ConnectMode::tun, ports},
      // The connection says how it was made, whatever the setting says now.
      {"a tunnel up, proxy-only next", stateOf(VpnStatus::connected), ConnectMode::proxyOnly, "全局模式（TUN）"},
      {"a proxy-only connection ended", proxyOnly(VpnStatus::error), ConnectMode::tun, "全局模式（TUN）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::home::connectModeLine(c.state, c.stored), c.line);
  }
}

// Proxy-only mode: the connect asks the tunnel service for nothing (no permission, no
// backend), starts a proxy-only run, points the desktop proxy at it and says so.
TEST(HomeScreen, ProxyOnlyModeConnectsWithoutTheTunnelAndShowsTheLocalPorts) {
  // proxyOnlyService prepares the harness for a proxy-only run. The stored mode still starts as
  // TUN, which the first check of the mode line confirms.
  UiHarness ui({.signedIn = true, .proxyOnlyService = true});
  waitForNodes(ui);
  ASSERT_NE(ui.find("homePage"), nullptr);
  EXPECT_EQ(ui.text("homeConnectMode"), "全局模式（TUN）");
  auto& settings = ui.container->settings();
  // The setting is stored as the string "proxy". copyWith changes this one field and keeps the
  // rest of the settings.
  settings.update(settings.state().copyWith({.connectMode = "proxy"}));
  // Waiting here makes sure that the new mode is in force before the tap; otherwise the connect
  // could start in TUN mode.
  ASSERT_TRUE(ui.until([&] { return ui.text("homeConnectMode") == "仅代理模式"; }));

  ui.click("homeConnectTap");
  ASSERT_TRUE(ui.until([&] {
    return ui.container->vpnManager().state().status() == VpnStatus::connected;
  })) << ui.snack().toStdString();
  EXPECT_EQ(ui.text("homeConnectMode"), "仅代理模式 · 系统代理 127.0.0.1:10808 (SOCKS) / 10809 (HTTP)");
  EXPECT_EQ(ui.peer.recorder.last("requestPermission"), nullptr);
  EXPECT_EQ(ui.peer.recorder.last("selectBackend"), nullptr);
  const korvanta::MethodCall* start = ui.peer.recorder.last("startVpn");
  ASSERT_NE(start, nullptr);
  const auto& arguments = start->arguments.asMap();
  EXPECT_EQ(arguments.at("options").asMap().at("proxyOnly"), korvanta::EncodableValue(true));
  // The config is passed as text, so it is searched as text. The quotes are part of the search,
  // which keeps a longer word that merely contains tun from matching.
  EXPECT_EQ(arguments.at("config").asString().find("\"tun\""), std::string::npos);
  // Waited for rather than checked at once, because the proxy call may come after the state has
  // become connected.
  ASSERT_TRUE(ui.until([&] { return ui.peer.recorder.last("setSystemProxy") != nullptr; }));

  ui.click("homeConnectTap");
  ASSERT_TRUE(ui.until([&] { return ui.text("homeConnectLabel") == "未连接"; }));
  // Without this call the desktop would go on sending its traffic to local ports that nothing
  // listens on after the disconnect.
  EXPECT_NE(ui.peer.recorder.last("clearSystemProxy"), nullptr);
  EXPECT_EQ(ui.text("homeConnectMode"), "仅代理模式");
}

// A new account has no membership, yet its connect button accepts the tap: the tap explains the
// reason and opens the membership page. The depth of 2 shows that the page was pushed on top of
// home, so going back returns there, and startVpn must never have reached the host.
TEST(HomeScreen, AccountThatCannotConnectIsSentToMembership) {
  UiHarness ui;
  await(ui.container->auth().registerAccount("newcomer", "secret-123", "new@korvanta.test"));
  ASSERT_TRUE(ui.until([&] { return ui.router().location() == "/"; }));
  ASSERT_NE(ui.find("homeBanner"), nullptr);
  EXPECT_EQ(ui.text("homeBannerTitle"), "开通会员即可连接");
  EXPECT_EQ(ui.text("homeBannerSubtitle"), "购买后订阅自动配置，无需手动导入");

  ui.click("homeConnectTap");
  EXPECT_TRUE(ui.until([&] { return ui.snack() == "开通会员后即可连接"; }));
  EXPECT_TRUE(ui.until([&] { return ui.router().location() == "/membership"; }));
  EXPECT_EQ(ui.router().depth(), 2);
  EXPECT_EQ(ui.peer.recorder.last("startVpn"), nullptr);
}

TEST(HomeScreen, ServerShortcutOpensTheServers) {
  UiHarness ui({.signedIn = true});
  waitForNodes(ui);
  ui.click("homeServerShortcut");
  EXPECT_EQ(ui.router().location(), "/servers");
  EXPECT_NE(ui.find("serversPage"), nullptr);
}

}  // namespace
}  // namespace korvanta::ui_test
