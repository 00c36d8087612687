// The membership screen: what the status card, notice and actions show for each kind of
// account, the renew and upgrade hints, the renew title and the refresh action. Accounts
// other than the demo's platinum one are made by editing the operator's stored state.
#include "tests/ui/support/ui_harness.h"

#include <fstream>

#include "membership_view_model.h"

namespace korvanta::ui_test {
namespace {

using app::Json;
using app::UserProfile;

// Starts from a 64-bit one so that multiples stay in 64 bits: 10 * kGiB is 10737418240, more than
// a 32-bit int can hold.
constexpr std::int64_t kGiB = std::int64_t{1} << 30;
// The ending shared by all renew and upgrade hints; the tests put only the varying first part in
// front of it.
const QString kCodeHint = QStringLiteral("：请在「设置 → 帮助」中联系运营获取兑换码");

// A tier the app doesn't know, here "gold", is named like the free tier, while an empty tier gives
// the plain page title.
TEST(MembershipTexts, TitlesAndHints) {
  EXPECT_EQ(app::membershipTitle(""), "会员中心");
  EXPECT_EQ(app::membershipTitle("platinum"), "续费铂金会员");
  EXPECT_EQ(app::membershipTitle("bronze"), "续费青铜会员");
  EXPECT_EQ(app::membershipTitle("gold"), "续费免费会员");

  // The wording depends on how the two tiers compare. A target above the account's own tier is an
  // upgrade; the same tier or a lower one is a renewal, so platinum to bronze reads 续费青铜. The
  // unknown "gold" ranks below platinum and is therefore offered an upgrade.
  struct Case {
    const char* own;
    const char* target;
    const char* text;
  } cases[] = {
      {"bronze", "platinum", "升级到铂金"},
      {"bronze", "bronze", "续费青铜"},
      {"platinum", "platinum", "续费铂金"},
      {"platinum", "bronze", "续费青铜"},
      {"none", "none", "续费免费"},
      {"none", "bronze", "升级到青铜"},
      {"gold", "platinum", "升级到铂金"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " -> " + c.target);
    EXPECT_EQ(app::renewHintText(c.own, c.target), QString::fromUtf8(c.text) + kCodeHint);
  }
}

TEST(MembershipTexts, StatusCardForEachKindOfAccount) {
  UserProfile bronze;
  bronze.tier = "bronze";
  bronze.isMember = true;
  // The days bar is measured against a year of 365 days: 73 / 365 is exactly 20%.
  bronze.daysLeft = 73;
  bronze.quotaBytes = 10 * kGiB;
  // Usage equal to the quota already counts as exhausted; it needn't go over.
  bronze.usedBytes = 10 * kGiB;
  const app::MembershipCard full = app::membershipCardFor(bronze);
  EXPECT_EQ(full.headline, "青铜会员");
  EXPECT_EQ(full.color, app::tierColor("bronze"));
  EXPECT_EQ(full.validity, "有效期至 —") << "a member without an expiry";
  EXPECT_TRUE(full.showDays);
  EXPECT_EQ(full.daysText, "剩余 73 天");
  EXPECT_EQ(full.daysPercent, "20%");
  EXPECT_FALSE(full.unlimited);
  EXPECT_EQ(full.quotaText, "10 GB / 10 GB");
  EXPECT_EQ(full.quotaPercent, "100%");
  EXPECT_TRUE(full.quotaExhausted);
  EXPECT_EQ(full.notice, "流量已用完，请升级或续费套餐。");
  EXPECT_EQ(full.mainAction, "续费当前等级");
  EXPECT_TRUE(full.showUpgrade);

  // The copy keeps the used-up quota, so both notices would apply and the check shows which one
  // wins.
  UserProfile disabled = bronze;
  disabled.status = "disabled";
  EXPECT_EQ(app::membershipCardFor(disabled).notice, "账号已被禁用，请联系客服。")
      << "only the disabled notice, even with the quota used up";
  EXPECT_EQ(app::membershipCardFor(disabled).noticeIcon, "block");

  UserProfile platinum;
  platinum.tier = "platinum";
  platinum.isMember = true;
  platinum.role = "admin";
  // 400 / 365 would be about 110%, so this value shows that the bar is capped.
  platinum.daysLeft = 400;
  platinum.expiresAt = app::fromEpochMs(1767225600000);  // 2026-01-01 00:00 UTC
  const app::MembershipCard top = app::membershipCardFor(platinum);
  EXPECT_TRUE(top.admin);
  // The expiry is midnight UTC, which is still 2025-12-31 in zones west of it. Only the start and
  // the length of the text are compared, so the test passes in every zone.
  EXPECT_TRUE(top.validity.startsWith("有效期至 20")) << top.validity.toStdString();
  EXPECT_EQ(top.validity.size(), QString("有效期至 2026-01-01").size());
  EXPECT_EQ(top.daysPercent, "100%") << "days beyond a year fill the bar";
  // No quota was set on this profile, and the card treats that as unlimited.
  EXPECT_TRUE(top.unlimited);
  EXPECT_TRUE(top.notice.isEmpty());
  EXPECT_FALSE(top.showUpgrade);

  UserProfile none;  // tier "none", not a member
  // Days are left on purpose: the missing membership hides the bar, not a count of zero.
  none.daysLeft = 5;
  const app::MembershipCard free = app::membershipCardFor(none);
  EXPECT_EQ(free.headline, "免费会员");
  EXPECT_EQ(free.validity, "尚未开通会员");
  EXPECT_FALSE(free.showDays) << "no days bar for non-members";
  EXPECT_EQ(free.mainAction, "开通会员");
  EXPECT_TRUE(free.showUpgrade);
  EXPECT_NE(free.color, app::tierColor("bronze"));
}

// Stops the operator, edits the demo account in its stored state, starts it again and
// signs in on a fresh app module.
void reseedDemoAccount(UiHarness& ui, const std::function<void(Json&)>& edit) {
  // The order matters. The app goes first because it talks to the operator, and the operator must
  // be gone before its file is edited, so that it can't write its own state over the change and
  // reads the new one when it starts.
  ui.unload();
  ui.server.reset();
  const std::filesystem::path stateFile = ui.dir.path() / "operator.json";
  Json state = Json::parse(std::ifstream(stateFile));
  edit(state["accounts"]["demo"]);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the new operator opens it.
  std::ofstream(stateFile, std::ios::trunc) << state.dump();
  ui.server.emplace(stateFile, QStringList{"--nodes", QString::fromStdString(
                                                          (ui.dir.path() / "nodes.txt").string())});
  ASSERT_TRUE(ui.server->running());
  ui.restart();
  ui.signIn();
  // Signing in ends on home. Waiting for that keeps the redirect from replacing a page that a test
  // opens next.
  ASSERT_TRUE(ui.until([&] { return ui.router().location() == "/"; }));
}

void openMembership(UiHarness& ui, const QString& location = "/membership") {
  // Pushed rather than replaced, so the page below stays there for the back arrow.
  ui.router().push(location);
  ASSERT_NE(ui.find("membershipPage"), nullptr);
}

TEST(MembershipScreen, APlatinumMemberRenewsAndTheHintLeadsToSettings) {
  UiHarness ui({.signedIn = true});
  openMembership(ui);
  EXPECT_EQ(ui.property("membershipPage", "title").toString(), "会员中心");
  EXPECT_EQ(ui.text("membershipHeadline"), "铂金会员");
  EXPECT_EQ(ui.text("membershipQuota"), "13 GB / 100 GB");
  EXPECT_EQ(ui.text("membershipQuotaPercent"), "13%");
  EXPECT_EQ(ui.text("membershipRenew"), "续费当前等级");
  EXPECT_FALSE(ui.exists("membershipUpgrade"));
  EXPECT_FALSE(ui.exists("membershipNotice"));

  ui.click("membershipRenew");
  EXPECT_EQ(ui.snack(), "续费铂金" + kCodeHint);
  EXPECT_EQ(ui.text("snackBarAction"), "去设置");
  // Following the action must also dismiss the snack bar, or the hint would still cover the
  // settings page.
  ui.click("snackBarAction");
  EXPECT_EQ(ui.router().location(), "/settings");
  EXPECT_EQ(ui.snack(), "");
}

TEST(MembershipScreen, ABronzeMemberIsOfferedPlatinum) {
  UiHarness ui;
  // The quota is lowered along with the usage, so that the account is exactly full and the notice
  // appears beside the upgrade button.
  reseedDemoAccount(ui, [](Json& demo) {
    demo["tier"] = "bronze";
    demo["quota_bytes"] = 10 * kGiB;
    demo["used_bytes"] = 10 * kGiB;
  });
  openMembership(ui);
  EXPECT_EQ(ui.text("membershipHeadline"), "青铜会员");
  EXPECT_EQ(ui.text("membershipQuota"), "10 GB / 10 GB");
  EXPECT_EQ(ui.text("membershipNoticeText"), "流量已用完，请升级或续费套餐。");
  EXPECT_EQ(ui.text("membershipRenew"), "续费当前等级");
  // The two buttons differ in their target: this one aims at platinum, the renew button at the
  // account's own tier. The second hint has to take the place of the first.
  ui.click("membershipUpgrade");
  EXPECT_EQ(ui.snack(), "升级到铂金" + kCodeHint);
  ui.click("membershipRenew");
  EXPECT_EQ(ui.snack(), "续费青铜" + kCodeHint);
}

TEST(MembershipScreen, ANonMemberSeesTheOfferToJoin) {
  UiHarness ui;
  // An expiry of 0 stands for no expiry and a quota of 0 for no limit, so the card shows the
  // unlimited mark even for an account without a membership.
  reseedDemoAccount(ui, [](Json& demo) {
    demo["tier"] = "none";
    demo["expires_at_ms"] = 0;
    demo["quota_bytes"] = 0;
  });
  openMembership(ui);
  EXPECT_EQ(ui.text("membershipValidity"), "尚未开通会员");
  EXPECT_FALSE(ui.exists("membershipDays"));
  EXPECT_NE(ui.find("membershipUnlimited"), nullptr);
  EXPECT_EQ(ui.text("membershipRenew"), "开通会员");
  ui.click("membershipRenew");
  EXPECT_EQ(ui.snack(), "续费免费" + kCodeHint);
}

TEST(MembershipScreen, RenewTitleBackArrowAndRefreshWhileTheServerFails) {
  // The rule is a single argument made of the route, the status and the body to answer with. It
  // fails only the membership request, so signing in still works.
  UiHarness ui({.signedIn = true,
                .operatorArguments = {"--fail", "GET /auth/membership=503:{\"error\":\"down\"}"}});
  // Gives the back arrow a page other than home to return to, so a fallback to home would be
  // noticed.
  ui.router().go("/servers");
  // The renew parameter picks the page title; without it the title is the plain 会员中心.
  openMembership(ui, "/membership?renew=platinum");
  EXPECT_EQ(ui.property("membershipPage", "title").toString(), "续费铂金会员");

  ui.click("membershipRefresh");
  ASSERT_TRUE(ui.until([&] { return ui.snack() == "已刷新"; }));
  EXPECT_EQ(ui.text("membershipHeadline"), "铂金会员") << "the profile stays as it was";

  ui.click("backButton");
  EXPECT_EQ(ui.router().location(), "/servers");
}

}  // namespace
}  // namespace korvanta::ui_test
