// The daily prize screen against the dev operator: the claim → spin → confirm sequence,
// a refused second claim, a confirmation after the window, the phase cards and the rules
// sheet; and the slot machine, button and countdown rules.
#include "tests/ui/support/ui_harness.h"

#include "app/state/daily_prize_notifier.h"
#include "app/state/daily_prize_rolling_notifier.h"
#include "daily_prize_view_model.h"

namespace korvanta::ui_test {
namespace {

using app::DailyPrizePhase;

// The operator answers the state query with `body` instead of the account's own state.
QStringList forcedState(const char* body) {
  // The option takes a route, a status and a body, so status 200 makes it a canned success. A
  // later refresh gets the same body again, which the cooldown test relies on.
  return {"--fail", QString("GET /auth/dailyprize=200:") + body};
}

app::DailyPrizeViewModel* viewModel(UiHarness& ui) {
  // The result is null when the page is not open or holds no view model, so callers assert it
  // before use. The page's object tree owns the model; do not keep the pointer after leaving the
  // screen.
  QQuickItem* page = ui.find("dailyPrizePage");
  return page ? page->findChild<app::DailyPrizeViewModel*>() : nullptr;
}

// A spin takes 3.2 s and the confirmation follows it.
constexpr int kSpinAndConfirmMs = 15000;

// Follows one draw from the resting screen through the spin to the confirmed prize, then tries a
// second claim. The prize is drawn by the operator, so the expected label is read from the app's
// state instead of being fixed here.
TEST(DailyPrizeScreen, ClaimSpinsConfirmsAndRevealsThePrize) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/dailyprize");
  // The count comes from the server, so waiting for it shows that the state has loaded before the
  // button is judged and clicked.
  ASSERT_TRUE(ui.until([&] { return ui.text("dailyPrizeTotalDraws") == "4"; }))
      << "the demo account has drawn four times";
  EXPECT_EQ(ui.text("dailyPrizeStreak"), "3");
  EXPECT_EQ(ui.text("dailyPrizeTotalHours"), "50");
  EXPECT_EQ(ui.text("dailyPrizeClaim"), "点击领取");
  ASSERT_TRUE(ui.enabled("dailyPrizeClaim"));
  // At rest the machine stands at value 0, where each of the three cells shows the first label of
  // the cycle.
  for (const char* cell : {"dailyPrizeCell0", "dailyPrizePrizeCell", "dailyPrizeCell2"})
    EXPECT_EQ(ui.text(cell), "1 小时") << cell << " at rest";
  EXPECT_FALSE(ui.exists("dailyPrizeRedeemedCard"));

  ui.click("dailyPrizeClaim");
  ASSERT_TRUE(ui.until([&] { return ui.text("dailyPrizeClaim") == "抽奖中…"; }));
  EXPECT_FALSE(ui.enabled("dailyPrizeClaim"));
  ui.click("dailyPrizeClaim");  // a second tap during the spin does nothing

  // The card appears only after the spin and the confirmation have both finished, hence the longer
  // limit.
  ASSERT_TRUE(ui.until([&] { return ui.exists("dailyPrizeRedeemedCard"); }, kSpinAndConfirmMs));
  const app::DailyPrizeState& state = ui.container->dailyPrize().state();
  ASSERT_EQ(state.phase, DailyPrizePhase::redeemed);
  ASSERT_TRUE(state.prize.has_value());
  const QString won = QString::fromStdString(state.prize->displayLabel());
  EXPECT_EQ(ui.text("dailyPrizeRedeemedLabel"), won);
  EXPECT_EQ(ui.text("dailyPrizePrizeCell"), won) << "the large cell shows the drawn prize";
  // The side cells turn to question marks at the end of the spin, so only the large cell names a
  // prize.
  EXPECT_EQ(ui.text("dailyPrizeCell0"), "?");
  EXPECT_EQ(ui.text("dailyPrizeCell2"), "?");
  EXPECT_EQ(ui.text("dailyPrizeClaim"), "今日已领");
  EXPECT_FALSE(ui.enabled("dailyPrizeClaim"));
  EXPECT_EQ(ui.text("dailyPrizeTotalDraws"), "5") << "one draw for the two taps";
  EXPECT_FALSE(ui.container->dailyPrizeRolling().state().has_value())
      << "the confirmation empties the rolling result";
  EXPECT_TRUE(ui.until([&] {
    return ui.property("dailyPrizeRedeemedCard", "opacity").toDouble() == 1.0;
  })) << "the prize card fades in";

  // A claim on a stale screen is refused by the server and does not spin.
  app::DailyPrizeViewModel* model = viewModel(ui);
  ASSERT_NE(model, nullptr);
  // The button is disabled by now and a click would do nothing, so the claim goes straight to the
  // view model to reach the server's refusal.
  model->claim();
  ASSERT_TRUE(ui.until([&] { return !ui.snack().isEmpty(); }));
  EXPECT_EQ(ui.snack(), "今日已领过啦，明天再来吧");
  EXPECT_FALSE(model->spinning());
  // The refused claim must not disturb the prize already on show.
  EXPECT_EQ(ui.text("dailyPrizePrizeCell"), won);
}

TEST(DailyPrizeScreen, AConfirmationAfterTheWindowIsReported) {
  // The spin takes 3.2 s and the confirmation is sent after it, so a window of 1 s has closed by
  // then.
  UiHarness ui({.signedIn = true, .operatorArguments = {"--prize-window-seconds", "1"}});
  ui.router().go("/dailyprize");
  ASSERT_TRUE(ui.until([&] { return ui.text("dailyPrizeTotalDraws") == "4"; }));
  ui.click("dailyPrizeClaim");
  // Waits for the prefix alone, so that a different failure reason shows up as a readable mismatch
  // in the next check.
  ASSERT_TRUE(ui.until([&] { return ui.snack().startsWith("领取失败: "); }, kSpinAndConfirmMs));
  EXPECT_EQ(ui.snack(), "领取失败: 抽奖已超时，请重新抽取");
  const auto& rolled = ui.container->dailyPrizeRolling().state();
  ASSERT_TRUE(rolled.has_value()) << "an unconfirmed draw stays in the rolling holder";
  // The wheel still stops on the drawn prize although the confirmation failed; only the redeemed
  // card is withheld.
  EXPECT_EQ(ui.text("dailyPrizePrizeCell"), QString::fromStdString(rolled->prize.displayLabel()));
  EXPECT_FALSE(ui.exists("dailyPrizeRedeemedCard"));
}

TEST(DailyPrizeScreen, CooldownCardCountsDown) {
  UiHarness ui({.signedIn = true,
                .operatorArguments = forcedState(
                    R"({"phase":"cooldown","prize":{"hours":24,"label":"1 天"},"seconds_until_next":3725})")});
  ui.router().go("/dailyprize");
  ASSERT_NE(ui.find("dailyPrizeCooldownCard"), nullptr);
  // 3725 seconds are 1 × 3600 + 2 × 60 + 5, which reads 01:02:05.
  EXPECT_EQ(ui.text("dailyPrizeCooldownText"), "距离下次可领取还有 01:02:05");
  // Seeing the next second proves that the card counts by itself, without a new reply from the
  // server.
  EXPECT_TRUE(ui.until([&] { return ui.text("dailyPrizeCooldownText") == "距离下次可领取还有 01:02:04"; }));
  EXPECT_EQ(ui.text("dailyPrizeClaim"), "冷却中…");
  EXPECT_FALSE(ui.enabled("dailyPrizeClaim"));
  EXPECT_FALSE(ui.exists("dailyPrizeRedeemedCard"));
  EXPECT_FALSE(ui.exists("dailyPrizeExpiredCard"));

  // A refresh with new seconds does not restart the card that is already shown.
  await(ui.container->dailyPrize().refresh());
  ui.settle();
  // Only the starting value is ruled out, because how many seconds have passed by now depends on
  // the machine's speed.
  EXPECT_NE(ui.text("dailyPrizeCooldownText"), "距离下次可领取还有 01:02:05");
}

TEST(DailyPrizeScreen, ExpiredDrawShowsItsCardAndMayBeClaimedAgain) {
  UiHarness ui({.signedIn = true, .operatorArguments = forcedState(R"({"phase":"expired"})")});
  ui.router().go("/dailyprize");
  ASSERT_NE(ui.find("dailyPrizeExpiredCard"), nullptr);
  // An expired draw gives the button the same label and enabled state as a fresh day.
  EXPECT_EQ(ui.text("dailyPrizeClaim"), "点击领取");
  EXPECT_TRUE(ui.enabled("dailyPrizeClaim"));
  EXPECT_FALSE(ui.exists("dailyPrizeCooldownCard"));
}

TEST(DailyPrizeScreen, APrizeRedeemedBeforeOpeningIsShown) {
  UiHarness ui({.signedIn = true,
                .operatorArguments =
                    forcedState(R"({"phase":"redeemed","prize":{"hours":72,"label":""}})")});
  ui.router().go("/dailyprize");
  ASSERT_NE(ui.find("dailyPrizeRedeemedCard"), nullptr);
  // The label follows from the hours: 72 / 24 = 3 days.
  EXPECT_EQ(ui.text("dailyPrizeRedeemedLabel"), "3 天");
  // The card fades in here too, although no spin came before it, so the test waits for full
  // opacity.
  EXPECT_TRUE(ui.until([&] {
    return ui.property("dailyPrizeRedeemedCard", "opacity").toDouble() == 1.0;
  }));
  EXPECT_EQ(ui.text("dailyPrizeClaim"), "今日已领");
}

TEST(DailyPrizeScreen, RulesSheetOpensAndCloses) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/dailyprize");
  ui.click("dailyPrizeRulesLink");
  ASSERT_NE(ui.find("dailyPrizeRulesText"), nullptr);
  EXPECT_TRUE(ui.text("dailyPrizeRulesText").startsWith("1. 每日 0:00 重置抽奖机会"));
  // The line break before "2." is part of the check: each rule has to start on its own line.
  EXPECT_TRUE(ui.text("dailyPrizeRulesText").contains("\n2. 抽奖成功后请在 30 秒内点击\"已确认\""));
  ui.click("dailyPrizeRulesOk");
  // The sheet may take a moment to go, so its absence is waited for instead of being checked at
  // once.
  EXPECT_TRUE(ui.until([&] { return !ui.exists("dailyPrizeRulesText"); }));
}

// Below 0.95 both sizes of cell show entry floor(value × 32) mod 4 of the cycle 1 小时, 1 天, 3 天, 7
// 天, whatever prize was drawn. For example 1/32 gives entry 1, 1 天. From 0.95 on, the small cells
// show a question mark and the large cell shows the prize, or a question mark when there is none.
TEST(DailyPrizeRules, SlotMachineCells) {
  // Its 72 hours read as 3 天, while the 5 hours used further down are no whole day and stay 5 小时.
  const app::Prize threeDays{72, ""};
  struct Case {
    double value;
    std::optional<app::Prize> shown;
    const char* small;
    const char* large;
  } cases[] = {
      {0.0, std::nullopt, "1 小时", "1 小时"},
      {0.0, threeDays, "1 小时", "1 小时"},  // at rest before any spin
      {1.0 / 32, std::nullopt, "1 天", "1 天"},
      {0.1, threeDays, "7 天", "7 天"},         // floor(3.2) = 3
      {0.5, threeDays, "1 小时", "1 小时"},     // 16 mod 4 = 0
      {0.949, threeDays, "3 天", "3 天"},       // 30 mod 4 = 2
      {0.95, threeDays, "?", "3 天"},
      {1.0, app::Prize{5, ""}, "?", "5 小时"},
      {1.0, std::nullopt, "?", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const app::SlotLabels labels = app::slotMachineLabels(c.value, c.shown);
    EXPECT_EQ(labels.small, QString::fromUtf8(c.small));
    EXPECT_EQ(labels.large, QString::fromUtf8(c.large));
  }
}

// Spinning overrides the phase: even a redeemed prize shows the spinning label until the wheel
// stops. Without a spin only ready and expired enable the button; rolling and unknown share their
// label but stay disabled.
TEST(DailyPrizeRules, ClaimButton) {
  struct Case {
    DailyPrizePhase phase;
    bool spinning;
    const char* label;
    bool enabled;
  } cases[] = {
      {DailyPrizePhase::ready, false, "点击领取", true},
      {DailyPrizePhase::expired, false, "点击领取", true},
      {DailyPrizePhase::ready, true, "抽奖中…", false},
      {DailyPrizePhase::redeemed, false, "今日已领", false},
      {DailyPrizePhase::redeemed, true, "抽奖中…", false},
      {DailyPrizePhase::cooldown, false, "冷却中…", false},
      {DailyPrizePhase::rolling, false, "点击领取", false},
      {DailyPrizePhase::unknown, false, "点击领取", false},
  };
  for (const Case& c : cases) {
    // The phase alone does not identify a row, since ready and redeemed each appear with and
    // without a spin.
    SCOPED_TRACE(app::dailyPrizePhaseName(c.phase).toStdString() + (c.spinning ? " spinning" : ""));
    EXPECT_EQ(app::claimButtonLabel(c.phase, c.spinning), QString::fromUtf8(c.label));
    EXPECT_EQ(app::claimButtonEnabled(c.phase, c.spinning), c.enabled);
  }
}

// Hours are not wrapped into days and may outgrow two digits: 360000 / 3600 = 100. A negative
// remainder is shown as zero, so a countdown that runs past its end never displays a minus sign.
TEST(DailyPrizeRules, CooldownClock) {
  struct Case {
    int seconds;
    const char* text;
  } cases[] = {
      {3725, "01:02:05"}, {3724, "01:02:04"}, {360000, "100:00:00"},
      {59, "00:00:59"},   {0, "00:00:00"},    {-5, "00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(app::cooldownClock(c.seconds), c.text);
  }
}

}  // namespace
}  // namespace korvanta::ui_test
