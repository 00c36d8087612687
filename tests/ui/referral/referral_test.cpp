// The referral screen against the dev operator: figures and rewards, copying the code and
// the link, an account without a referral id, the column layout switch at 900 px and the
// rules sheet; and the screen's text rules.
#include "tests/ui/support/ui_harness.h"

#include "app/state/referral_summary_notifier.h"
#include "referral_view_model.h"

namespace korvanta::ui_test {
namespace {

// Reads the id from the notifier's state rather than from the screen, so tests can compare what is
// shown with what was loaded. It is empty until the referral answer has arrived.
QString referralId(UiHarness& ui) {
  return QString::fromStdString(ui.container->referral().state().referralId);
}

TEST(ReferralScreen, ShowsTheFiguresAndRewardsAndCopiesCodeAndLink) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/referral");
  // The id must be there before it is copied into `id`. An empty one would never match the label,
  // which shows "—" for no id, and the expected share link below would be wrong too.
  ASSERT_TRUE(ui.until([&] { return !referralId(ui).isEmpty(); }));
  const QString id = referralId(ui);
  ASSERT_TRUE(ui.until([&] { return ui.text("referralCode") == id; }));
  EXPECT_EQ(ui.text("referralSuccessCount"), "2");
  EXPECT_EQ(ui.text("referralHoursAwarded"), "48");
  EXPECT_EQ(ui.text("referralFreeRider"), "3.50");
  // Waiting for a reward row first gives the next check its meaning: once rows are shown, the
  // empty-list text must be gone.
  ASSERT_TRUE(ui.until([&] { return ui.exists("referralReward2"); }));
  EXPECT_FALSE(ui.exists("referralRewardsEmpty"));
  QQuickItem* carol = ui.find("referralReward2");
  ASSERT_NE(carol, nullptr);
  const QVariantMap row = carol->property("reward").toMap();
  EXPECT_EQ(row["name"].toString(), "carol");
  EXPECT_EQ(row["avatar"].toString(), "c");
  // No hours are granted to carol yet, so the row shows the dash that rewardHoursText gives for
  // zero or less, not "+0 小时".
  EXPECT_EQ(row["hours"].toString(), "—");
  EXPECT_EQ(row["stateText"].toString(), "待激活");

  ASSERT_TRUE(ui.enabled("referralCopyCode"));
  ui.click("referralCopyCode");
  EXPECT_EQ(ui.app().clipboardText(), id);
  EXPECT_EQ(ui.snack(), "推荐码已复制");

  ui.click("referralShare");
  const QString link = ui.app().apiBaseUrl() + "/register?ref=" + id;
  EXPECT_EQ(ui.app().clipboardText(), link);
  EXPECT_EQ(ui.snack(), "已复制推荐链接：" + link);
}

TEST(ReferralScreen, WithoutAReferralIdTheBareAddressIsShared) {
  // The argument reads as request=status:body. Status 200 with an empty referral_id makes the load
  // succeed without an id, which is a different case from a failed request.
  UiHarness ui({.signedIn = true,
                .operatorArguments = {"--fail",
                                      R"(GET /auth/referral=200:{"referral_id":"","success_count":0})"}});
  ui.router().go("/referral");
  ASSERT_TRUE(ui.until([&] { return ui.text("referralSuccessCount") == "0"; }));
  EXPECT_EQ(ui.text("referralCode"), "—");
  EXPECT_FALSE(ui.enabled("referralCopyCode"));
  EXPECT_EQ(ui.text("referralFreeRider"), "0.00");

  // A known text goes on the clipboard first, so that a copy made by the disabled button would
  // show up as a change.
  ui.app().copyText("unchanged");
  ui.click("referralCopyCode");  // disabled
  EXPECT_EQ(ui.app().clipboardText(), "unchanged");

  // Sharing stays possible without an id: the plain base address is copied, and the notice asks
  // the user to wait instead of announcing a copied link.
  ui.click("referralShare");
  EXPECT_EQ(ui.app().clipboardText(), ui.app().apiBaseUrl());
  EXPECT_EQ(ui.snack(), "请稍候，正在生成推荐链接…");
}

TEST(ReferralScreen, ColumnsStandSideBySideFrom900Pixels) {
  UiHarness ui({.width = 900, .signedIn = true});
  ui.router().go("/referral");
  // The columns are looked up once and used after every resize, so the layout switch has to move
  // these same items, not rebuild them.
  QQuickItem* left = ui.find("referralLeftColumn");
  QQuickItem* right = ui.find("referralRightColumn");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  struct Case {
    int width;
    bool sideBySide;
  } cases[] = {{900, true}, {899, false}, {1024, true}, {700, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ui.resize(c.width, 675);
    // Scene coordinates make the two rectangles comparable whatever item each column is placed in.
    const QRectF l = left->mapRectToScene(left->boundingRect());
    const QRectF r = right->mapRectToScene(right->boundingRect());
    if (c.sideBySide) {
      EXPECT_DOUBLE_EQ(l.top(), r.top());
      EXPECT_GE(r.left(), l.right());
      // The left column gets five parts of the width and the right one four, a ratio of 1.25; the
      // tolerance leaves room for spacing and rounding.
      EXPECT_NEAR(l.width() / r.width(), 5.0 / 4.0, 0.01);
    } else {
      EXPECT_DOUBLE_EQ(l.left(), r.left());
      EXPECT_DOUBLE_EQ(l.width(), r.width());
      EXPECT_GE(r.top(), l.bottom());
    }
  }
}

TEST(ReferralScreen, RulesSheetOpensAndCloses) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/referral");
  ui.click("referralRulesLink");
  ASSERT_NE(ui.find("referralRulesText"), nullptr);
  EXPECT_TRUE(ui.text("referralRulesText").startsWith("1. 分享您的专属推荐链接或推荐码给好友；\n2."));
  ui.click("referralRulesOk");
  // Closing need not finish within the click, so the sheet's text is awaited until it is gone.
  EXPECT_TRUE(ui.until([&] { return !ui.exists("referralRulesText"); }));
}

TEST(ReferralText, CodeLinkAndNotice) {
  const QString base = "http://127.0.0.1:8080";
  EXPECT_EQ(app::referralCodeText(""), "—");
  EXPECT_EQ(app::referralCodeText("R1a2b"), "R1a2b");
  EXPECT_EQ(app::referralShareLink(base, "R1a2b"), base + "/register?ref=R1a2b");
  EXPECT_EQ(app::referralShareLink(base, ""), base);
  // The id decides which notice is given: with an empty one the link passed in does not appear in
  // the text at all.
  EXPECT_EQ(app::referralShareNotice(base + "/register?ref=R1", "R1"),
            "已复制推荐链接：" + base + "/register?ref=R1");
  EXPECT_EQ(app::referralShareNotice(base, ""), "请稍候，正在生成推荐链接…");
}

TEST(ReferralText, FiguresAndRewardRows) {
  struct Amount {
    double usd;
    // Two decimals, rounded, with no thousands separator: 12.345 becomes 12.35 and a million stays
    // 1000000.00.
    const char* text;
  } amounts[] = {{3.5, "3.50"}, {0, "0.00"}, {12.345, "12.35"}, {1e6, "1000000.00"}};
  for (const Amount& a : amounts) EXPECT_EQ(app::referralAmountText(a.usd), a.text) << a.usd;

  struct Hours {
    int hours;
    const char* text;
  } hours[] = {{0, "—"}, {-3, "—"}, {1, "+1 小时"}, {12, "+12 小时"}};
  for (const Hours& h : hours) EXPECT_EQ(app::rewardHoursText(h.hours), h.text) << h.hours;

  struct State {
    const char* state;
    const char* text;
    // Colours are 0xAARRGGBB, so the leading FF means opaque. A state other than "active" or
    // "rejected", even an empty one, is expected to read as pending.
    QRgb color;
  } states[] = {{"active", "已激活", 0xFF388E3C},  {"rejected", "已失效", 0xFFD32F2F},
                {"pending", "待激活", 0xFFFF8F00}, {"awarded", "待激活", 0xFFFF8F00},
                {"", "待激活", 0xFFFF8F00}};
  for (const State& s : states) {
    SCOPED_TRACE(s.state);
    EXPECT_EQ(app::rewardStateText(s.state), s.text);
    EXPECT_EQ(app::rewardStateColor(s.state).rgba(), s.color);
  }
  EXPECT_EQ(app::rewardNameText(""), "匿名用户");
  EXPECT_EQ(app::rewardNameText("alice"), "alice");
}

// One visible character can span several UTF-16 units: 😀 takes two, and a flag is two code points
// of two units each. Taking only the first unit would leave half a character in the avatar.
TEST(ReferralText, AvatarTakesTheFirstGrapheme) {
  struct Case {
    QString name;
    QString avatar;
  } cases[] = {
      {"alice", "a"},
      {"", "?"},
      {"张三", "张"},
      {QString::fromUtf8("😀 smile"), QString::fromUtf8("😀")},
      // A family: four people joined by zero-width joiners.
      {QString::fromUtf8("👨‍👩‍👧‍👦家"), QString::fromUtf8("👨‍👩‍👧‍👦")},
      {QString::fromUtf8("🇨🇳china"), QString::fromUtf8("🇨🇳")},
      {QString::fromUtf8("👍🏽ok"), QString::fromUtf8("👍🏽")},
      {QString::fromUtf8("e\u0301mile"), QString::fromUtf8("e\u0301")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(app::rewardAvatarText(c.name), c.avatar);
  }
}

}  // namespace
}  // namespace korvanta::ui_test
