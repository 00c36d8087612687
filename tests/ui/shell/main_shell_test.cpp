// The main shell against the dev operator: the sign-in redirect, the rail from 720 px and
// the bottom bar below it, navigation and the account elements.
#include "tests/ui/support/ui_harness.h"

#include <QFont>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include "app/state/unread_count_notifier.h"
#include "main_shell_view_model.h"

namespace korvanta::ui_test {
namespace {

TEST(MainShell, SignedOutUsersSeeTheLoginScreenAndSigningInLeadsHome) {
  UiHarness ui;
  EXPECT_EQ(ui.router().location(), "/login");
  EXPECT_NE(ui.find("loginPage"), nullptr);
  EXPECT_FALSE(ui.exists("mainShell"));

  ui.router().go("/membership");
  EXPECT_EQ(ui.router().location(), "/login") << "signed-out users are kept on the login screen";

  ui.signIn();
  ASSERT_TRUE(ui.until([&] { return ui.router().location() == "/"; }));
  EXPECT_NE(ui.find("mainShell"), nullptr);
  EXPECT_NE(ui.find("homePage"), nullptr);

  await(ui.container->auth().logout());
  EXPECT_TRUE(ui.until([&] { return ui.exists("loginPage"); }));
}

TEST(MainShell, RailFrom720PixelsAndBottomBarBelow) {
  UiHarness ui({.width = 720, .signedIn = true});
  EXPECT_NE(ui.find("sideRail"), nullptr);
  EXPECT_FALSE(ui.exists("bottomBar"));

  ui.resize(719, 675);
  EXPECT_NE(ui.find("bottomBar"), nullptr);
  EXPECT_FALSE(ui.exists("sideRail"));

  ui.click("bottom-servers");
  EXPECT_EQ(ui.router().location(), "/servers");
  ui.resize(1024, 675);
  ui.click("nav-settings");
  EXPECT_EQ(ui.router().location(), "/settings");
  EXPECT_EQ(ui.router().navIndex(), 5);
}

// The selected item's icon is filled, the others outlined, in the rail and the bottom bar.
TEST(MainShell, NavigationIconsAreOutlinedUnlessSelected) {
  UiHarness ui({.signedIn = true});
  const auto family = [&](const QString& icon) { return ui.property(icon, "font").value<QFont>().family(); };
  for (const char* prefix : {"navIcon-", "bottomIcon-"}) {
    SCOPED_TRACE(prefix);
    if (QString(prefix) == "bottomIcon-") ui.resize(600, 675);
    ui.router().go("/servers");
    ui.settle();
    EXPECT_EQ(family(QString(prefix) + "servers"), "Material Icons");
    for (const char* other : {"home", "messages", "referral", "dailyprize", "settings"}) {
      SCOPED_TRACE(other);
      EXPECT_EQ(family(QString(prefix) + other), "Material Icons Outlined");
    }
  }
}

// The outlined font is cut down to the navigation's icons: each item drawn outlined must
// shape to one drawn glyph of that font, not to the letters of its name.
TEST(MainShell, EveryOutlinedNavigationIconHasItsGlyph) {
  UiHarness ui({.signedIn = true});
  const auto drawsOneIcon = [&](const QString& name) -> testing::AssertionResult {
    QQuickItem* icon = ui.find(name);
    if (!icon) return testing::AssertionFailure() << "no item " << name.toStdString();
    QTextLayout layout(icon->property("text").toString(), icon->property("font").value<QFont>());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1)
      return testing::AssertionFailure() << icon->property("text").toString().toStdString()
                                         << " is not one glyph";
    const QRawFont font = runs.front().rawFont();
    if (font.familyName() != "Material Icons Outlined")
      return testing::AssertionFailure() << "drawn with " << font.familyName().toStdString();
    if (font.pathForGlyph(runs.front().glyphIndexes().front()).isEmpty())
      return testing::AssertionFailure() << "the glyph is blank";
    return testing::AssertionSuccess();
  };
  const struct {
    const char* location;
    std::vector<const char*> outlined;
  } cases[] = {
      {"/servers", {"home", "messages", "referral", "dailyprize", "settings"}},
      {"/", {"servers"}},
  };
  for (const auto& c : cases) {
    ui.router().go(c.location);
    ui.settle();
    for (const char* item : c.outlined) EXPECT_TRUE(drawsOneIcon(QString("navIcon-") + item)) << item;
  }
}

// The screens without a navigation item of their own open from the settings screen.
TEST(MainShell, EveryScreenCanBeReached) {
  UiHarness ui({.signedIn = true});
  const struct {
    const char* row;
    const char* location;
    const char* page;
  } cases[] = {
      {"settingsSubscriptions", "/subscriptions", "subscriptionsPage"},
      {"settingsStatistics", "/statistics", "statisticsPage"},
      {"settingsLogs", "/logs", "logsPage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    ui.click("nav-settings");
    ui.click(c.row);
    EXPECT_EQ(ui.router().location(), c.location);
    EXPECT_TRUE(ui.until([&] { return ui.exists(c.page); }));
  }
  // The account's own subscription opens from the subscriptions screen.
  ui.click("nav-settings");
  ui.click("settingsSubscriptions");
  ASSERT_TRUE(ui.until([&] { return ui.exists("subscriptionsMine"); }));
  ui.click("subscriptionsMine");
  EXPECT_TRUE(ui.until([&] { return ui.exists("mySubscriptionUser") || ui.exists("mySubscriptionBanner"); }));
}

TEST(MainShell, RailShowsTheAccountAndOpensMembership) {
  UiHarness ui({.signedIn = true});
  EXPECT_EQ(ui.text("railUserName"), "demo");
  ASSERT_NE(ui.find("membershipChip"), nullptr);
  ui.click("membershipChip");
  EXPECT_EQ(ui.router().location(), "/membership");
  EXPECT_EQ(ui.router().depth(), 2) << "the membership screen is pushed on top";
  EXPECT_FALSE(ui.exists("mainShell"));
}

TEST(MainShellModel, ChipAndBadgeTexts) {
  struct Case {
    const char* tier;
    bool member;
    int daysLeft;
    const char* text;
    bool warning;
  } cases[] = {
      {"platinum", true, 30, "铂金 · 剩 30 天", false},
      {"bronze", true, 7, "青铜 · 剩 7 天", true},
      {"bronze", true, 8, "青铜 · 剩 8 天", false},
      {"bronze", true, 0, "青铜 · 剩 0 天", false},
      {"gold", true, 1, "会员 · 剩 1 天", true},
      {"none", false, 0, "开通会员", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    app::UserProfile profile;
    profile.tier = c.tier;
    profile.isMember = c.member;
    profile.daysLeft = c.daysLeft;
    const app::MembershipChip chip = app::membershipChipFor(profile);
    EXPECT_EQ(chip.text, QString::fromUtf8(c.text));
    EXPECT_EQ(chip.expiringSoon, c.warning);
  }
  EXPECT_EQ(app::unreadBadgeText(0), "");
  EXPECT_EQ(app::unreadBadgeText(99), "99");
  EXPECT_EQ(app::unreadBadgeText(100), "99+");
}

}  // namespace
}  // namespace korvanta::ui_test
