/*
 * Tests the daily prize and the referral holders against a real operator process. A prize goes
 * through refresh, claim and confirm: a claim publishes the draw in the rolling holder and the new
 * phase in the prize holder, and a confirmation takes the draw away again. The holders share the
 * session of the AuthNotifier, so the tests also check what they show after a sign-out, a revoked
 * token and a lost server.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/base/core/app_exception.h"
#include "app/state/daily_prize_notifier.h"
#include "app/state/daily_prize_rolling_notifier.h"
#include "app/state/referral_rewards_notifier.h"
#include "app/state/referral_summary_notifier.h"
#include "tests/unit/app_qt/account/account_fixture.h"

namespace korvanta::app {
namespace {

using test_support::AccountHarness;
using test_support::await;
using test_support::classOf;
using test_support::failureOf;
using test_support::messageOf;

// prize_ is built from harness_ and rolling_, so it has to stay declared after them. Its
// initialiser also calls auth(), which creates the notifier before a test body runs; storage
// seeded in a test would come too late for it.
class DailyPrizeTest : public ::testing::Test {
 protected:
  // Lets a derived fixture start the operator with other options.
  explicit DailyPrizeTest(QStringList arguments = {}) : harness_(std::move(arguments)) {}
  void SetUp() override { ASSERT_TRUE(harness_.server->running()); }

  AccountHarness harness_;
  DailyPrizeRollingNotifier rolling_;
  DailyPrizeNotifier prize_{harness_.auth(), *harness_.api, rolling_};
};

TEST_F(DailyPrizeTest, ClaimConfirmAndTheDayAfter) {
  harness_.signInDemo();
  await(prize_.refresh());
  // The demo account comes with a draw history, so the later checks can tell a continued streak
  // and added hours from values that start at zero.
  EXPECT_EQ(prize_.state().phase, DailyPrizePhase::ready);
  EXPECT_EQ(prize_.state().streak, 3);
  EXPECT_EQ(prize_.state().totalDraws, 4);

  const DailyPrizeClaimResult result = await(prize_.claim());
  ASSERT_TRUE(rolling_.state().has_value());
  EXPECT_EQ(*rolling_.state(), result);
  EXPECT_EQ(prize_.state(), result.state);
  EXPECT_EQ(prize_.state().phase, DailyPrizePhase::rolling);
  EXPECT_GT(result.prize.hours, 0);

  // A second draw on the same day is refused with the server's rule.
  const std::exception_ptr again = failureOf(prize_.claim());
  EXPECT_EQ(messageOf(again), "今日已领过啦，明天再来吧");
  EXPECT_TRUE(rolling_.state().has_value());

  // The time of the draw is handed back to the server to say which draw is being confirmed.
  const DailyPrizeState confirmed = await(prize_.confirm(result.rolledAt));
  EXPECT_EQ(prize_.state(), confirmed);
  EXPECT_EQ(confirmed.phase, DailyPrizePhase::redeemed);
  EXPECT_EQ(confirmed.streak, 4);  // yesterday's draw keeps the streak alive
  // The demo account had 50 hours before; only the confirmed prize is added, not the refused
  // second draw.
  EXPECT_EQ(confirmed.totalHoursEarned, 50 + result.prize.hours);
  EXPECT_GT(confirmed.secondsUntilNext, 0);
  EXPECT_FALSE(rolling_.state().has_value());
}

TEST_F(DailyPrizeTest, SignedOutResetsWithoutARequestAndClaimNeedsASession) {
  harness_.signInDemo();
  await(prize_.refresh());
  // Makes sure there are numbers to reset, since a holder that was never filled would pass the
  // comparison below too.
  ASSERT_EQ(prize_.state().streak, 3);
  await(harness_.auth().logout());
  harness_.server->stop();  // a request now would fail and keep the numbers

  await(prize_.refresh());
  EXPECT_EQ(prize_.state(), DailyPrizeState{});
  // The server is stopped, so a request would end in a network failure; the expired-session class
  // shows that the session is checked first. The time passed to confirm therefore does not matter.
  for (const std::exception_ptr& failure :
       {failureOf(prize_.claim()), failureOf(prize_.confirm(DateTime{}))}) {
    EXPECT_EQ(classOf(failure), "AuthSessionExpired");
    EXPECT_EQ(messageOf(failure), "not signed in");
  }
}

TEST_F(DailyPrizeTest, RefreshFailuresKeepTheNumbersButAnExpiredSessionIsRaised) {
  harness_.signInDemo();
  await(prize_.refresh());
  const DailyPrizeState shown = prize_.state();

  // Revoked on the server: the holder reports it every time (the busy flag is cleared).
  AuthApi& api = *harness_.api;
  // Goes past the AuthNotifier, which keeps its token and still counts as signed in while the
  // server already refuses it.
  await(api.logout(harness_.auth().token()));
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(classOf(failureOf(prize_.refresh())), "AuthSessionExpired");
  EXPECT_EQ(prize_.state(), shown);
  EXPECT_TRUE(harness_.auth().state().has_value());  // not signed out by the holder

  harness_.server->stop();
  // A network failure is swallowed, in contrast to the expired session above, which reaches the
  // caller.
  EXPECT_EQ(failureOf(prize_.refresh()), nullptr);
  EXPECT_EQ(prize_.state(), shown);
}

// Slows the status request by 300 ms, so that two refreshes can overlap, and cuts the confirmation
// window to one second, so that a test can outwait it.
class SlowDailyPrizeTest : public DailyPrizeTest {
 protected:
  SlowDailyPrizeTest()
      : DailyPrizeTest({"--delay", "GET /auth/dailyprize=300", "--prize-window-seconds", "1"}) {}
};

TEST_F(SlowDailyPrizeTest, OverlappingRefreshesMakeOneRequest) {
  harness_.signInDemo();
  test_support::ChangeCounter changes(prize_);
  QCoro::Task<> first = prize_.refresh();
  await(prize_.refresh());  // returns at once: the first is still waiting for its answer
  EXPECT_EQ(changes.count(), 0);
  // Two requests would have published twice; a single change after both tasks are done shows that
  // the second call added none.
  await(std::move(first));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(prize_.state().streak, 3);
}

TEST_F(SlowDailyPrizeTest, ConfirmAfterTheWindowIsRefusedAndTheDrawStaysShown) {
  harness_.signInDemo();
  const DailyPrizeClaimResult result = await(prize_.claim());
  QTest::qWait(1500);  // past the one-second confirmation window

  const std::exception_ptr late = failureOf(prize_.confirm(result.rolledAt));
  EXPECT_EQ(messageOf(late), "抽奖已超时，请重新抽取");
  // A refused confirmation leaves the draw in place, whereas a successful one clears it.
  EXPECT_EQ(rolling_.state(), result);

  // An expired draw may be drawn again the same day.
  await(prize_.refresh());
  // The refresh brings the expired phase from the server; after that the claim is accepted, unlike
  // a second claim during a draw that is still open.
  EXPECT_EQ(prize_.state().phase, DailyPrizePhase::expired);
  EXPECT_EQ(failureOf(prize_.claim()), nullptr);
}

TEST(ReferralHolders, ShowTheAccountsReferralsAndResetWhenSignedOut) {
  AccountHarness harness;
  ASSERT_TRUE(harness.server->running());
  ReferralSummaryNotifier summary(harness.auth(), *harness.api);
  ReferralRewardsNotifier rewards(harness.auth(), *harness.api);
  harness.signInDemo();

  await(summary.refresh());
  await(rewards.refresh());
  EXPECT_FALSE(summary.state().referralId.empty());
  EXPECT_EQ(summary.state().username, "demo");
  EXPECT_EQ(summary.state().successCount, 2);
  EXPECT_EQ(summary.state().hoursAwarded, 48);
  EXPECT_DOUBLE_EQ(summary.state().freeRiderUsd, 3.5);
  // Three entries against two successes: the list also holds a referral that is still pending.
  ASSERT_EQ(rewards.state().size(), 3u);
  EXPECT_EQ(rewards.state()[0].inviteeName, "alice");
  EXPECT_EQ(rewards.state()[2].state, "pending");

  // Network failure keeps both; signing out resets both without a request.
  harness.server->stop();
  // These two calls must return without raising the network failure, or the test would end here.
  await(summary.refresh());
  await(rewards.refresh());
  EXPECT_EQ(summary.state().successCount, 2);
  EXPECT_EQ(rewards.state().size(), 3u);
  await(harness.auth().logout());
  await(summary.refresh());
  await(rewards.refresh());
  EXPECT_EQ(summary.state(), ReferralSummary{});
  EXPECT_TRUE(rewards.state().empty());
}

}  // namespace
}  // namespace korvanta::app
