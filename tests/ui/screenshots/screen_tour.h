#pragma once
// Every screen, sheet and dialog of the window, each reached the way a user reaches it: the
// tour the screenshot and language tests walk.
#include <QQuickItem>
#include <functional>
#include <vector>

#include "app/state/selected_server.h"
#include "app/state/settings_notifier.h"
#include "tests/ui/support/scroll_into_view.h"
#include "tests/ui/support/ui_harness.h"

namespace korvanta::ui_test {

struct Screen {
  const char* name;      // file name part: the route's name or the sheet's
  const char* location;  // where to go first
  bool signedIn = true;
  // Opens a sheet or dialog on top of the screen; empty for the screen itself.
  std::function<void(UiHarness&)> open;
};

// Presses a button by its objectName (also one scrolled out of view) and lets the sheet
// or dialog it opens finish its animation.
inline void press(UiHarness& ui, const QString& name, bool prefix = false) {
  QQuickItem* item = nullptr;
  ui.until([&] { return (item = prefix ? ui.findPrefixed(name) : ui.findNow(name)) != nullptr; },
           5000);
  ASSERT_NE(item, nullptr) << "no control " << name.toStdString();
  QMetaObject::invokeMethod(item, "clicked");
  ui.settle(600);
}

inline std::function<void(UiHarness&)> pressing(std::vector<QString> names, bool prefix = false) {
  return [names, prefix](UiHarness& ui) {
    for (const QString& name : names) press(ui, name, prefix);
  };
}

// Types a DNS list the dialog refuses, so the picture shows the error under the field.
inline void refuseDnsEntry(UiHarness& ui) {
  press(ui, "settingsDns");
  QQuickItem* field = ui.find("settingsDnsDialog-field");
  ASSERT_NE(field, nullptr);
  field->setProperty("text", "1.1.1.1, dns.example.invalid");
  press(ui, "settingsDnsDialog-confirm");
}

// Connects through the selected node, then shows `location` scrolled to `item`; with
// `change`, a connection setting is changed first so the notice that it waits for the
// next connect shows.
inline std::function<void(UiHarness&)> connectedThenShow(const char* location, const char* item,
                                                  bool change) {
  return [location, item, change](UiHarness& ui) {
    using app::VpnStatus;
    ASSERT_TRUE(ui.until([&] { return ui.container->selectedServer().value().has_value(); }));
    if (ui.container->vpnManager().state().status() != VpnStatus::connected) {
      ui.router().go("/");
      press(ui, "homeConnectTap");
      ASSERT_TRUE(ui.until(
          [&] { return ui.container->vpnManager().state().status() == VpnStatus::connected; }));
    }
    if (change) {
      app::SettingsNotifier& settings = ui.container->settings();
      settings.update(settings.state().copyWith({.mtu = settings.state().mtu - 20}));
    }
    ui.router().go(location);
    ui.settle(400);
    ASSERT_TRUE(scrollIntoView(ui, item));
  };
}

inline std::vector<Screen> screens() {
  return {
      {"login", "/login", false},
      {"register", "/register", false},
      {"home", "/"},
      {"servers", "/servers"},
      {"subscriptions", "/subscriptions"},
      {"settings", "/settings"},
      {"settings-connection", "/settings", true,
       [](UiHarness& ui) { ASSERT_TRUE(scrollIntoView(ui, "settingsConnectionGroup")); }},
      {"messages", "/messages"},
      {"referral", "/referral"},
      {"dailyprize", "/dailyprize"},
      {"statistics", "/statistics"},
      {"logs", "/logs"},
      {"membership", "/membership"},
      {"membership-renew", "/membership?renew=bronze"},
      // Sheets and dialogs, over the screen that opens them.
      {"settings-family-sheet", "/settings", true, pressing({"settingsFamily"})},
      {"settings-core-missing-dialog", "/settings", true,
       pressing({"settingsFamily", "settingsFamily-openvpn"})},
      {"settings-theme-sheet", "/settings", true, pressing({"settingsTheme"})},
      {"settings-sign-out-dialog", "/settings", true, pressing({"settingsSignOut"})},
      {"settings-dns-dialog", "/settings", true, pressing({"settingsDns"})},
      {"settings-dns-refused-dialog", "/settings", true, refuseDnsEntry},
      {"settings-mtu-dialog", "/settings", true, pressing({"settingsMtu"})},
      {"subscriptions-add-dialog", "/subscriptions", true, pressing({"subscriptionsAdd"})},
      {"my-subscription-sheet", "/subscriptions", true, pressing({"subscriptionsMine"})},
      {"my-subscription-qr-sheet", "/subscriptions", true,
       pressing({"subscriptionsMine", "mySubscriptionQr"})},
      {"subscriptions-import-menu", "/subscriptions", true, pressing({"subscriptionsImport"})},
      {"message-detail-sheet", "/messages", true, pressing({"messagesTile-"}, true)},
      {"dailyprize-rules-sheet", "/dailyprize", true, pressing({"dailyPrizeRulesLink"})},
      {"referral-rules-sheet", "/referral", true, pressing({"referralRulesLink"})},
      // Last: they leave the connection up.
      {"settings-connected", "/settings", true,
       connectedThenShow("/settings", "settingsConnectionNote", false)},
      {"home-settings-changed", "/", true, connectedThenShow("/", "homeSettingsNotice", true)},
  };
}

// Shows `screen` on a fresh page: through another screen first, so no sheet or dialog is
// left open by the one before.
inline void showScreen(UiHarness& ui, const Screen& screen) {
  ui.router().go(screen.signedIn ? "/statistics" : "/register");
  ui.settle(50);
  ui.router().go(screen.location);
  ui.settle(200);
  if (screen.open) screen.open(ui);
}

}  // namespace korvanta::ui_test
