// Renders every screen and sheet at 1024 × 675 and 700 × 675, light and dark, on the Xvfb
// display with Mesa, and saves each as screenshots/<screen>-<width>-<light|dark>.png in
// the build folder, for people to look at; sheets and dialogs likewise, over their screen. Each picture must show a drawn window: not
// blank, and in the theme's background colour.
#include "tests/ui/support/ui_harness.h"
#include "tests/ui/support/scroll_into_view.h"

#include <QColor>
#include <functional>
#include <set>

#include "app/state/selected_server.h"

namespace korvanta::ui_test {
namespace {

struct Screen {
  const char* name;      // file name part: the route's name or the sheet's
  const char* location;  // where to go first
  bool signedIn = true;
  // Opens a sheet or dialog on top of the screen; empty for the screen itself.
  std::function<void(UiHarness&)> open;
};

// Presses a button by its objectName (also one scrolled out of view) and lets the sheet
// or dialog it opens finish its animation.
void press(UiHarness& ui, const QString& name, bool prefix = false) {
  QQuickItem* item = nullptr;
  ui.until([&] { return (item = prefix ? ui.findPrefixed(name) : ui.findNow(name)) != nullptr; },
           5000);
  ASSERT_NE(item, nullptr) << "no control " << name.toStdString();
  QMetaObject::invokeMethod(item, "clicked");
  ui.settle(600);
}

std::function<void(UiHarness&)> pressing(std::vector<QString> names, bool prefix = false) {
  return [names, prefix](UiHarness& ui) {
    for (const QString& name : names) press(ui, name, prefix);
  };
}

// Types a DNS list the dialog refuses, so the picture shows the error under the field.
void refuseDnsEntry(UiHarness& ui) {
  press(ui, "settingsDns");
  QQuickItem* field = ui.find("settingsDnsDialog-field");
  ASSERT_NE(field, nullptr);
  field->setProperty("text", "1.1.1.1, dns.example.invalid");
  press(ui, "settingsDnsDialog-confirm");
}

// Connects through the selected node, then shows `location` scrolled to `item`; with
// `change`, a connection setting is changed first so the notice that it waits for the
// next connect shows.
std::function<void(UiHarness&)> connectedThenShow(const char* location, const char* item,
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

std::vector<Screen> screens() {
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
      {"message-detail-sheet", "/messages", true, pressing({"messagesTile-"}, true)},
      {"dailyprize-rules-sheet", "/dailyprize", true, pressing({"dailyPrizeRulesLink"})},
      {"referral-rules-sheet", "/referral", true, pressing({"referralRulesLink"})},
      // Last: they leave the connection up.
      {"settings-connected", "/settings", true,
       connectedThenShow("/settings", "settingsConnectionNote", false)},
      {"home-settings-changed", "/", true, connectedThenShow("/", "homeSettingsNotice", true)},
  };
}

// How many distinct colours a picture has, counting a sample of its pixels.
int distinctColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

class Screenshots : public ::testing::TestWithParam<std::tuple<int, const char*>> {};

TEST_P(Screenshots, EveryScreenIsDrawnInTheTheme) {
  const auto [width, theme] = GetParam();
  const std::filesystem::path folder = std::filesystem::path(KORVANTA_BINARY_DIR) / "screenshots";
  for (bool signedIn : {false, true}) {
    UiHarness ui({.width = width, .theme = theme, .signedIn = signedIn});
    for (const Screen& screen : screens()) {
      if (screen.signedIn != signedIn) continue;
      SCOPED_TRACE(screen.name);
      // Through another screen, so each entry gets a freshly made page (no sheet or dialog
      // left open by the entry before).
      ui.router().go(signedIn ? "/statistics" : "/register");
      ui.settle(50);
      ui.router().go(screen.location);
      ui.settle(200);
      if (screen.open) screen.open(ui);
      const std::string file = std::string(screen.name) + "-" + std::to_string(width) + "-" +
                               theme + ".png";
      const QImage image = ui.grab(folder / file);
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.width(), width * ui.window()->devicePixelRatio());
      EXPECT_GT(distinctColours(image), 8) << file << " looks blank";
      // A sheet or dialog dims the screen behind it, so only screens are checked for
      // their theme's background.
      if (!screen.open) {
        const QColor corner = image.pixelColor(image.width() - 2, image.height() / 2);
        const bool darkPixel = corner.lightnessF() < 0.5;
        EXPECT_EQ(darkPixel, std::string(theme) == "dark") << file << " is not in its theme";
      }
      ui.app().snackBar()->dismiss();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, Screenshots,
                         ::testing::Combine(::testing::Values(1024, 700),
                                            ::testing::Values("light", "dark")),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param);
                         });

}  // namespace
}  // namespace korvanta::ui_test
