// The settings screen against the host on the fake OS layer: switches that are stored
// (and the desktop autostart entry that follows the start-at-boot switch), the backend
// family picker with the host's core check, the theme picker, the connection settings
// and sign-out.
#include "tests/ui/support/qml_warnings.h"
#include "tests/ui/support/scroll_into_view.h"
#include "tests/ui/support/ui_harness.h"

#include <cstdlib>

#include "app/base/desktop/autostart.h"
#include "app/state/selected_server.h"
#include "app/state/server_list_notifier.h"
#include "channel/encodable_value.h"
#include "channel/method_call.h"
#include "settings_view_model.h"

namespace korvanta::ui_test {
namespace {

using app::VpnProtocolFamily;

// Points the autostart entry into the test's folder for the test's lifetime, so the
// real desktop session is never touched.
class ScopedConfigHome {
 public:
  explicit ScopedConfigHome(const std::filesystem::path& folder) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ScopedConfigHome() {
    if (old_) ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }

 private:
  std::optional<std::string> old_;
};

bool switchOn(UiHarness& ui, const QString& row) {
  return ui.property(row + "-switch", "checked").toBool();
}

int checkCoreCalls(UiHarness& ui) {
  int calls = 0;
  for (const std::string& method : ui.peer.recorder.methods()) calls += method == "checkCore";
  return calls;
}

// The next start of the app module; the test's credential store does not outlive it, so
// the account signs in again.
void restartSignedIn(UiHarness& ui) {
  ui.restart();
  ui.signIn();
  ASSERT_TRUE(ui.until([&] { return ui.router().location() == "/"; }));
}

// Opens the picker of `row` and picks `value`, once the sheet has come up.
void pickChoice(UiHarness& ui, const QString& row, const QString& value) {
  ui.settle(400);  // a sheet that is still closing would take the click
  ASSERT_TRUE(scrollIntoView(ui, row));
  ui.click(row);
  ASSERT_NE(ui.find(row + "Sheet"), nullptr);
  ui.settle(400);  // the sheet slides in
  ui.click(row + "-" + value);
  ui.settle(400);  // a sheet still sliding out would take the next click
}

void pickFamily(UiHarness& ui, const char* family) { pickChoice(ui, "settingsFamily", family); }

// Opens a connection setting's dialog, types `text` and presses 保存; gives the error the
// dialog then shows, empty when it closed.
QString submitSetting(UiHarness& ui, const QString& row, const QString& text) {
  const QString dialog = row + "Dialog";
  ui.settle(400);  // a dialog that is still closing would take the click
  if (!ui.exists(dialog + "-field")) {
    if (!scrollIntoView(ui, row)) return "no row";
    ui.click(row);
    if (ui.find(dialog + "-field") == nullptr) return "no dialog";
    ui.settle(400);  // the dialog fades in
  }
  ui.type(dialog + "-field", text);
  ui.click(dialog + "-confirm");
  ui.settle(300);
  if (!ui.exists(dialog + "-field")) return {};
  return ui.exists(dialog + "-error") ? ui.text(dialog + "-error") : QString("open, no error");
}

// The options of the last start request the host received.
const korvanta::EncodableMap& lastStartOptions(UiHarness& ui) {
  static const korvanta::EncodableMap none;
  const korvanta::MethodCall* start = ui.peer.recorder.last("startVpn");
  return start ? start->arguments.asMap().at("options").asMap() : none;
}

TEST(SettingsTexts, RowSubtitlesAndTheMissingCoreText) {
  EXPECT_EQ(app::familyTitle(VpnProtocolFamily::xray), "自动（按节点选择）");
  EXPECT_EQ(app::familyTitle(VpnProtocolFamily::openvpn), "强制 OpenVPN");
  for (auto [mode, title] : {std::pair{"light", "浅色"}, {"dark", "深色"}, {"system", "跟随系统"},
                             {"", "跟随系统"}, {"sepia", "跟随系统"}}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(app::themeModeTitle(mode), QString::fromUtf8(title));
  }
  const QStringList lines = app::missingOpenVpnCoreText().split('\n');
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], "本机没有检测到 openvpn。OpenVPN 模式需要它。");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "开发环境：运行 scripts/fetch_openvpn.sh 后重新构建。");
  EXPECT_EQ(lines[3], "用户环境：安装系统的 openvpn 软件包（如 sudo apt install openvpn）。");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "仍要切换到强制 OpenVPN 吗？");
}

TEST(SettingsScreen, SwitchesAreStoredAndSurviveARestart) {
  UiHarness ui({.signedIn = true});
  ScopedConfigHome config(ui.dir.path() / "xdg-config");
  const std::filesystem::path entry = ui.dir.path() / "xdg-config" / "autostart" / "korvanta.desktop";
  ui.router().go("/settings");
  ASSERT_NE(ui.find("settingsPage"), nullptr);
  EXPECT_FALSE(switchOn(ui, "settingsAutoConnect"));
  EXPECT_FALSE(switchOn(ui, "settingsStartOnBoot"));

  ui.click("settingsAutoConnect");
  ui.click("settingsStartOnBoot-switch");
  EXPECT_TRUE(switchOn(ui, "settingsAutoConnect"));
  EXPECT_TRUE(switchOn(ui, "settingsStartOnBoot"));
  EXPECT_TRUE(ui.container->settings().state().autoConnect);
  ASSERT_TRUE(std::filesystem::is_regular_file(entry)) << "start at boot writes the autostart entry";
  EXPECT_NE(korvanta::test_support::readFile(entry).find(
                "Exec=" + app::autostart::currentExecutable().string()),
            std::string::npos);

  restartSignedIn(ui);
  ui.router().go("/settings");
  ASSERT_NE(ui.find("settingsPage"), nullptr);
  EXPECT_TRUE(switchOn(ui, "settingsAutoConnect"));
  EXPECT_TRUE(switchOn(ui, "settingsStartOnBoot"));

  ui.click("settingsStartOnBoot");
  EXPECT_FALSE(switchOn(ui, "settingsStartOnBoot"));
  EXPECT_FALSE(std::filesystem::exists(entry)) << "switching off removes the entry";
  ui.restart();
  EXPECT_FALSE(ui.container->settings().state().startOnBoot);
  EXPECT_TRUE(ui.container->settings().state().autoConnect);
}

constexpr const char* kUrlRefusal = "测速地址必须是以 http:// 或 https:// 开头的网址";
constexpr const char* kDefaultTestUrl = "http://www.gstatic.com/generate_204";

TEST(SettingsScreen, ConnectionSettingsAreCheckedStoredAndSurviveARestart) {
  QmlWarnings warnings;
  UiHarness ui({.height = 1000, .signedIn = true});
  ui.router().go("/settings");
  ASSERT_NE(ui.find("settingsConnectionGroup"), nullptr);
  EXPECT_EQ(ui.text("settingsDns-subtitle"), "8.8.8.8, 9.9.9.9");
  EXPECT_EQ(ui.text("settingsMtu-subtitle"), "1440");
  EXPECT_TRUE(switchOn(ui, "settingsBypassLan"));
  EXPECT_FALSE(switchOn(ui, "settingsBypassChina"));
  EXPECT_FALSE(ui.exists("settingsConnectionNote")) << "nothing is connected";

  // The dialog starts from the current list; a refused list stays in the open dialog.
  ui.click("settingsDns");
  ASSERT_NE(ui.find("settingsDnsDialog-field"), nullptr);
  EXPECT_EQ(ui.text("settingsDnsDialog-field"), "8.8.8.8, 9.9.9.9");
  const struct {
    const char* row;
    const char* typed;
    const char* error;
  } refused[] = {
      {"settingsDns", "1.1.1.1 dns.google", "“dns.google” 不是有效的 IPv4 或 IPv6 地址"},
      {"settingsDns", "<b>1.1.1.1</b>", "“<b>1.1.1.1</b>” 不是有效的 IPv4 或 IPv6 地址"},
      {"settingsDns", "", "请至少填写一个 DNS 服务器"},
      {"settingsMtu", "1500", "MTU 必须在 1280 到 1440 之间"},
      {"settingsMtu", "abc", "MTU 必须是整数"},
      {"settingsLatencyTestUrl", "www.gstatic.com/generate_204", kUrlRefusal},
      {"settingsLatencyTestUrl", "ftp://example.com/", kUrlRefusal},
      {"settingsLatencyTestUrl", "http://user:secret@example.com/", kUrlRefusal},
      {"settingsLatencyTestUrl", "<b>http://example.com</b>", kUrlRefusal},
  };
  QString open;  // the row whose dialog the cases left open
  for (const auto& c : refused) {
    SCOPED_TRACE(c.typed);
    if (!open.isEmpty() && open != c.row) ui.click(open + "Dialog-cancel");
    open = c.row;
    EXPECT_EQ(submitSetting(ui, c.row, c.typed), QString::fromUtf8(c.error));
    // Outside input is shown as it was typed, never as markup.
    EXPECT_EQ(ui.property(open + "Dialog-error", "textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(ui.container->settings().state().dns, "8.8.8.8,9.9.9.9");
    EXPECT_EQ(ui.container->settings().state().mtu, 1440);
    EXPECT_EQ(ui.container->settings().state().latencyTestUrl, kDefaultTestUrl);
  }
  ui.click(open + "Dialog-cancel");
  ui.settle(300);
  EXPECT_FALSE(ui.exists(open + "Dialog-field"));

  EXPECT_EQ(submitSetting(ui, "settingsDns", "1.1.1.1，2606:4700:4700::1111"), "");
  EXPECT_EQ(ui.text("settingsDns-subtitle"), "1.1.1.1, 2606:4700:4700::1111");
  EXPECT_EQ(ui.container->settings().state().dns, "1.1.1.1,2606:4700:4700::1111");
  EXPECT_EQ(submitSetting(ui, "settingsMtu", " 1380 "), "");
  EXPECT_EQ(ui.text("settingsMtu-subtitle"), "1380");

  // Cancel keeps the stored value whatever was typed.
  ui.settle(400);
  ui.click("settingsMtu");
  ASSERT_NE(ui.find("settingsMtuDialog-field"), nullptr);
  ui.settle(400);
  EXPECT_EQ(ui.text("settingsMtuDialog-field"), "1380");
  ui.type("settingsMtuDialog-field", "1300");
  ui.click("settingsMtuDialog-cancel");
  ui.settle(300);
  EXPECT_EQ(ui.container->settings().state().mtu, 1380);

  ui.click("settingsBypassLan");
  ui.click("settingsBypassChina-switch");
  EXPECT_FALSE(switchOn(ui, "settingsBypassLan"));
  EXPECT_TRUE(switchOn(ui, "settingsBypassChina"));
  EXPECT_EQ(warnings.containing("Settings"), std::vector<std::string>{});

  restartSignedIn(ui);
  const app::AppSettings& stored = ui.container->settings().state();
  EXPECT_EQ(stored.dns, "1.1.1.1,2606:4700:4700::1111");
  EXPECT_EQ(stored.mtu, 1380);
  EXPECT_FALSE(stored.bypassLan);
  EXPECT_TRUE(stored.bypassChina);
  ui.router().go("/settings");
  ASSERT_NE(ui.find("settingsConnectionGroup"), nullptr);
  EXPECT_EQ(ui.text("settingsDns-subtitle"), "1.1.1.1, 2606:4700:4700::1111");
  EXPECT_EQ(ui.text("settingsMtu-subtitle"), "1380");
  EXPECT_FALSE(switchOn(ui, "settingsBypassLan"));
  EXPECT_TRUE(switchOn(ui, "settingsBypassChina"));
}

// A real measurement that answers at once, so the window offers real latency.
void offerRealLatency(UiHarness& ui) {
  ui.container->serverList().setRealLatencyMeasure(
      [](std::vector<app::ServerNode> nodes, std::string) -> QCoro::Task<std::vector<int>> {
        co_return std::vector<int>(nodes.size(), 42);
      });
}

TEST(SettingsScreen, ModesTestAddressAndNotificationsArePickedStoredAndSurviveARestart) {
  QmlWarnings warnings;
  UiHarness ui({.height = 1000, .signedIn = true});
  offerRealLatency(ui);
  ui.router().go("/settings");
  ASSERT_NE(ui.find("settingsConnectionGroup"), nullptr);
  EXPECT_EQ(ui.text("settingsConnectMode-subtitle"), "全局模式（TUN）");
  EXPECT_EQ(ui.text("settingsLatencyMode-subtitle"), "真实延迟");
  EXPECT_EQ(ui.text("settingsLatencyTestUrl-subtitle"), kDefaultTestUrl);

  pickChoice(ui, "settingsConnectMode", "proxy");
  ASSERT_TRUE(ui.until([&] { return ui.text("settingsConnectMode-subtitle") == "仅代理模式"; }));
  EXPECT_EQ(ui.container->settings().state().connectMode, "proxy");
  pickChoice(ui, "settingsLatencyMode", "tcp");
  ASSERT_TRUE(ui.until([&] { return ui.text("settingsLatencyMode-subtitle") == "TCP"; }));
  EXPECT_EQ(ui.container->settings().state().latencyMode, "tcp");

  // The servers screen's switch reads the same stored mode, and its change shows here.
  ui.router().go("/servers");
  ASSERT_NE(ui.find("serversLatencyMode"), nullptr);
  EXPECT_FALSE(ui.property("serversLatencyMode", "real").toBool());
  ui.click("serversLatencyMode");
  EXPECT_TRUE(ui.property("serversLatencyMode", "real").toBool());
  ui.router().go("/settings");
  ASSERT_NE(ui.find("settingsConnectionGroup"), nullptr);
  EXPECT_EQ(ui.text("settingsLatencyMode-subtitle"), "真实延迟");
  pickChoice(ui, "settingsLatencyMode", "real");  // the current one: nothing changes
  EXPECT_EQ(ui.container->settings().state().latencyMode, "real");
  pickChoice(ui, "settingsLatencyMode", "tcp");
  ASSERT_TRUE(ui.until([&] { return ui.text("settingsLatencyMode-subtitle") == "TCP"; }));

  EXPECT_EQ(submitSetting(ui, "settingsLatencyTestUrl", " https://cp.cloudflare.com/generate_204 "),
            "");
  EXPECT_EQ(ui.text("settingsLatencyTestUrl-subtitle"), "https://cp.cloudflare.com/generate_204");
  // The dialog starts from the stored address.
  ui.settle(400);
  ui.click("settingsLatencyTestUrl");
  ASSERT_NE(ui.find("settingsLatencyTestUrlDialog-field"), nullptr);
  EXPECT_EQ(ui.text("settingsLatencyTestUrlDialog-field"), "https://cp.cloudflare.com/generate_204");
  ui.settle(400);
  ui.click("settingsLatencyTestUrlDialog-cancel");
  ui.settle(400);
  ASSERT_TRUE(scrollIntoView(ui, "settingsNotifications"));
  EXPECT_TRUE(switchOn(ui, "settingsNotifications")) << "notifications are on by default";
  ui.click("settingsNotifications");
  EXPECT_FALSE(switchOn(ui, "settingsNotifications"));
  EXPECT_FALSE(ui.container->settings().state().notifications);
  EXPECT_EQ(warnings.containing("Settings"), std::vector<std::string>{});

  restartSignedIn(ui);
  const app::AppSettings& stored = ui.container->settings().state();
  EXPECT_EQ(stored.connectMode, "proxy");
  EXPECT_EQ(stored.latencyMode, "tcp");
  EXPECT_EQ(stored.latencyTestUrl, "https://cp.cloudflare.com/generate_204");
  EXPECT_FALSE(stored.notifications);
  ui.router().go("/settings");
  ASSERT_NE(ui.find("settingsConnectionGroup"), nullptr);
  EXPECT_EQ(ui.text("settingsConnectMode-subtitle"), "仅代理模式");
  ASSERT_TRUE(scrollIntoView(ui, "settingsNotifications"));
  EXPECT_FALSE(switchOn(ui, "settingsNotifications"));
  EXPECT_EQ(ui.text("settingsLatencyMode-subtitle"), "TCP");
  EXPECT_EQ(ui.text("settingsLatencyTestUrl-subtitle"), "https://cp.cloudflare.com/generate_204");
  ASSERT_TRUE(scrollIntoView(ui, "settingsConnectMode"));
  ui.click("settingsConnectMode");
  ASSERT_NE(ui.find("settingsConnectModeSheet"), nullptr);
  ui.settle(400);
  EXPECT_TRUE(ui.exists("settingsConnectMode-proxy-check")) << "the stored mode is marked";
  EXPECT_FALSE(ui.exists("settingsConnectMode-tun-check"));
}

TEST(SettingsScreen, RealLatencyWithoutACoreSaysTcpIsUsed) {
  UiHarness ui({.height = 1000, .signedIn = true});
  ui.router().go("/settings");
  ASSERT_NE(ui.find("settingsConnectionGroup"), nullptr);
  EXPECT_EQ(ui.text("settingsLatencyMode-subtitle"), "真实延迟（未找到 Xray 核心，暂用 TCP）");
  pickChoice(ui, "settingsLatencyMode", "tcp");
  ASSERT_TRUE(ui.until([&] { return ui.text("settingsLatencyMode-subtitle") == "TCP"; }));
}

TEST(SettingsScreen, ChangesWhileConnectedWaitForTheNextConnect) {
  UiHarness ui({.height = 1000, .signedIn = true});
  ASSERT_TRUE(ui.until([&] { return ui.container->selectedServer().value().has_value(); }));
  ui.click("homeConnectTap");
  ASSERT_TRUE(ui.until([&] { return ui.peer.recorder.last("startVpn") != nullptr; }));
  ASSERT_TRUE(ui.until([&] { return ui.container->vpnManager().state().status() ==
                                    app::VpnStatus::connected; }));
  EXPECT_EQ(lastStartOptions(ui).at("bypassChina"), korvanta::EncodableValue(false));
  EXPECT_FALSE(ui.exists("homeSettingsNotice")) << "nothing changed yet";

  ui.router().go("/settings");
  ASSERT_NE(ui.find("settingsConnectionNote"), nullptr);
  EXPECT_EQ(ui.text("settingsConnectionNote"), "更改将在下次连接时生效");
  // Settings a connect ignores are no reason for the notice.
  ui.click("settingsAutoConnect");
  pickChoice(ui, "settingsLatencyMode", "tcp");
  EXPECT_EQ(submitSetting(ui, "settingsLatencyTestUrl", "https://cp.cloudflare.com/"), "");
  ui.router().go("/");
  ASSERT_NE(ui.find("homePage"), nullptr);
  EXPECT_FALSE(ui.exists("homeSettingsNotice"));

  // The connect mode is one a connect reads.
  ui.router().go("/settings");
  pickChoice(ui, "settingsConnectMode", "proxy");
  ui.router().go("/");
  ASSERT_NE(ui.find("homeSettingsNotice"), nullptr);
  ui.router().go("/settings");
  pickChoice(ui, "settingsConnectMode", "tun");
  ui.router().go("/");
  ASSERT_NE(ui.find("homePage"), nullptr);
  EXPECT_FALSE(ui.exists("homeSettingsNotice"));

  ui.router().go("/settings");
  ui.click("settingsBypassChina");
  EXPECT_EQ(submitSetting(ui, "settingsDns", "1.1.1.1"), "");
  ui.router().go("/");
  ASSERT_NE(ui.find("homeSettingsNotice"), nullptr);
  EXPECT_EQ(ui.text("homeSettingsNotice"), "连接设置已更改，将在下次连接时生效");

  // Back to what the connection was built with: nothing waits any more.
  ui.router().go("/settings");
  ui.click("settingsBypassChina");
  EXPECT_EQ(submitSetting(ui, "settingsDns", "8.8.8.8,9.9.9.9"), "");
  ui.router().go("/");
  ASSERT_NE(ui.find("homePage"), nullptr);
  EXPECT_FALSE(ui.exists("homeSettingsNotice"));
  ui.router().go("/settings");
  ui.click("settingsBypassChina");
  ui.router().go("/");
  ASSERT_NE(ui.find("homeSettingsNotice"), nullptr);

  // The next connection is built with the changed settings, and the notice goes.
  ui.click("homeConnectTap");
  ASSERT_TRUE(ui.until([&] { return ui.text("homeConnectLabel") == "未连接"; }));
  EXPECT_FALSE(ui.exists("homeSettingsNotice"));
  ui.router().go("/settings");
  ASSERT_NE(ui.find("settingsConnectionGroup"), nullptr);
  EXPECT_FALSE(ui.exists("settingsConnectionNote"));
  ui.router().go("/");
  ui.peer.recorder.calls.clear();
  ui.click("homeConnectTap");
  ASSERT_TRUE(ui.until([&] { return ui.peer.recorder.last("startVpn") != nullptr; }));
  EXPECT_EQ(lastStartOptions(ui).at("bypassChina"), korvanta::EncodableValue(true));
  ASSERT_TRUE(ui.until([&] { return ui.container->vpnManager().state().status() ==
                                    app::VpnStatus::connected; }));
  EXPECT_FALSE(ui.exists("homeSettingsNotice"));
}

TEST(SettingsScreen, OpenVpnWithItsCorePresentSwitchesWithoutAsking) {
  UiHarness ui({.signedIn = true});
  ui.peer.os.fileStore.addFile(ui.peer.settings.openVpnCoreFolder / "openvpn", "core");
  ui.router().go("/settings");
  EXPECT_EQ(ui.text("settingsFamily-subtitle"), "自动（按节点选择）");

  pickFamily(ui, "openvpn");
  ASSERT_TRUE(ui.until([&] { return ui.text("settingsFamily-subtitle") == "强制 OpenVPN"; }));
  EXPECT_EQ(checkCoreCalls(ui), 1);
  EXPECT_FALSE(ui.exists("settingsCoreDialog-confirm"));
  EXPECT_EQ(ui.container->settings().state().vpnProtocolFamily, VpnProtocolFamily::openvpn);

  // The current family again: nothing is asked and nothing changes.
  pickFamily(ui, "openvpn");
  ui.settle(200);
  EXPECT_EQ(checkCoreCalls(ui), 1);
  pickFamily(ui, "xray");
  ASSERT_TRUE(ui.until([&] { return ui.text("settingsFamily-subtitle") == "自动（按节点选择）"; }));
  EXPECT_EQ(checkCoreCalls(ui), 1) << "going back to xray needs no core check";
}

TEST(SettingsScreen, AMissingCoreAsksAndOnlyForcingSwitches) {
  QmlWarnings warnings;
  UiHarness ui({.signedIn = true});
  ui.router().go("/settings");

  pickFamily(ui, "openvpn");
  ASSERT_NE(ui.find("settingsCoreDialog-cancel"), nullptr);
  ui.settle(300);
  EXPECT_TRUE(ui.text("settingsCoreDialog-text").startsWith("本机没有检测到 openvpn"))
      << ui.text("settingsCoreDialog-text").toStdString();
  // The long help text used to send the dialog's size round in a loop.
  EXPECT_EQ(warnings.containing("Binding loop"), std::vector<std::string>{});
  ui.click("settingsCoreDialog-cancel");
  ui.settle(300);
  EXPECT_EQ(ui.text("settingsFamily-subtitle"), "自动（按节点选择）");
  EXPECT_EQ(ui.container->settings().state().vpnProtocolFamily, VpnProtocolFamily::xray);

  pickFamily(ui, "openvpn");
  ASSERT_NE(ui.find("settingsCoreDialog-confirm"), nullptr);
  ui.settle(300);
  EXPECT_EQ(ui.text("settingsCoreDialog-confirm"), "仍然切换");
  ui.click("settingsCoreDialog-confirm");
  ASSERT_TRUE(ui.until([&] { return ui.text("settingsFamily-subtitle") == "强制 OpenVPN"; }));
  EXPECT_EQ(ui.container->settings().state().vpnProtocolFamily, VpnProtocolFamily::openvpn);
  EXPECT_EQ(checkCoreCalls(ui), 2);
}

TEST(SettingsScreen, ThemePickerChangesTheWindowsTheme) {
  UiHarness ui({.theme = "light", .signedIn = true});
  ui.router().go("/settings");
  EXPECT_EQ(ui.text("settingsTheme-subtitle"), "浅色");
  EXPECT_FALSE(ui.app().theme()->isDark());

  ui.click("settingsTheme");
  ASSERT_NE(ui.find("settingsThemeSheet"), nullptr);
  ui.settle(400);
  EXPECT_TRUE(ui.exists("settingsTheme-light-check")) << "the current mode is marked";
  ui.click("settingsTheme-dark");
  ASSERT_TRUE(ui.until([&] { return ui.app().theme()->isDark(); }));
  EXPECT_EQ(ui.text("settingsTheme-subtitle"), "深色");
  EXPECT_EQ(ui.container->settings().state().themeMode, "dark");
  ui.restart();
  EXPECT_TRUE(ui.app().theme()->isDark());
}

TEST(SettingsScreen, SignOutOnlyAfterConfirming) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/settings");
  EXPECT_EQ(ui.text("settingsVersion-subtitle"), "1.2.0");

  ASSERT_TRUE(scrollIntoView(ui, "settingsSignOut"));
  ui.click("settingsSignOut");
  ASSERT_NE(ui.find("settingsSignOutDialog-cancel"), nullptr);
  ui.settle(300);
  ui.click("settingsSignOutDialog-cancel");
  ui.settle(300);
  EXPECT_TRUE(ui.container->auth().state().has_value());

  ui.click("settingsSignOut");
  ASSERT_NE(ui.find("settingsSignOutDialog-confirm"), nullptr);
  ui.settle(300);
  EXPECT_EQ(ui.text("settingsSignOutDialog-confirm"), "退出");
  ui.click("settingsSignOutDialog-confirm");
  ASSERT_TRUE(ui.until([&] { return ui.exists("loginPage"); }));
  EXPECT_FALSE(ui.container->auth().state().has_value());
}

}  // namespace
}  // namespace korvanta::ui_test
