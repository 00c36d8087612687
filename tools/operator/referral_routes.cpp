/*
 * Rewards the owner of a referral id and lets a signed-in account read its referral totals and
 * rewards. creditReferral updates the referrer's counters, reward list and membership together,
 * and the two routes read back what it stored. Stored times are in milliseconds and become ISO
 * text only in the answer.
 */
#include "tools/operator/account_records.h"
#include "tools/operator/auth_routes.h"
#include "tools/operator/clock_text.h"
#include "tools/operator/referral_credit.h"

namespace korvanta::operator_server {

// Scans the accounts and stops at the first match, so at most one is credited. The invitee must be
// the stored record itself, not a copy, because self-referral is detected by comparing addresses.
void creditReferral(AccountStore& store, const std::string& referralId, Json& invitee,
                    int64_t nowMs) {
  for (auto& [name, referrer] : store.accounts().items()) {
    if (referrer.value("referral_id", "") != referralId || &referrer == &invitee) continue;
    invitee["referred_by"] = name;
    // The record must already hold a referral object with a rewards array: value throws on a null,
    // and so does inserting into one.
    Json& referral = referrer["referral"];
    referral["success_count"] = referral.value("success_count", int64_t{0}) + 1;
    referral["hours_awarded"] = referral.value("hours_awarded", int64_t{0}) + kReferralRewardHours;
    // Inserting at the front keeps the list newest first, which the rewards route relies on when
    // it cuts the list at its limit.
    referral["rewards"].insert(referral["rewards"].begin(),
                               Json{{"invitee_id", invitee.value("uuid", "")},
                                    {"invitee_name", invitee.value("username", "")},
                                    {"state", "awarded"},
                                    {"hours_awarded", kReferralRewardHours},
                                    {"created_at_ms", nowMs},
                                    {"updated_at_ms", nowMs}});
    addMembershipHours(referrer, kReferralRewardHours, nowMs);
    store.markChanged();
    return;
  }
}

namespace {

// Missing fields fall back to defaults, so an incomplete entry still gives a full answer; one
// without a state is shown as "pending".
Json rewardView(const Json& reward) {
  return Json{{"invitee_id", reward.value("invitee_id", "")},
              {"invitee_name", reward.value("invitee_name", "")},
              {"state", reward.value("state", "pending")},
              {"hours_awarded", reward.value("hours_awarded", int64_t{0})},
              {"created_at", isoFromMs(reward.value("created_at_ms", int64_t{0}))},
              {"updated_at", isoFromMs(reward.value("updated_at_ms", int64_t{0}))}};
}

}  // namespace

void addReferralRoutes(Router& router, ServiceContext& context) {
  router.add("GET", "/auth/referral", [&context](const Request& r, const PathParams&) {
    auto caller = authenticate(context, r, nowMs());
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    const Json& account = *std::get<Caller>(caller).account;
    // at throws when the referral object is missing, whereas missing counters inside it read as
    // zero.
    const Json& referral = account.at("referral");
    return jsonReply(Json{{"referral_id", account.value("referral_id", "")},
                          {"username", account.value("username", "")},
                          {"success_count", referral.value("success_count", int64_t{0})},
                          {"hours_awarded", referral.value("hours_awarded", int64_t{0})},
                          {"free_rider_usd", referral.value("free_rider_usd", 0.0)}});
  });
  router.add("GET", "/auth/referral/rewards", [&context](const Request& r, const PathParams&) {
    auto caller = authenticate(context, r, nowMs());
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    // No limit means 10; 0 or 101 is refused with 400 rather than clamped.
    const auto limit = queryInteger(r, "limit", 10, 1, 100);
    if (!limit) return errorReply(400, "limit must be a number from 1 to 100");
    const Json& rewards = std::get<Caller>(caller).account->at("referral").at("rewards");
    // Starts as an array so that an account without rewards gets [] and not null.
    Json items = Json::array();
    for (const Json& reward : rewards) {
      // Checked before adding, so a limit of 2 with five rewards returns the two newest.
      if (static_cast<int64_t>(items.size()) >= *limit) break;
      items.push_back(rewardView(reward));
    }
    return jsonReply(Json{{"items", std::move(items)}});
  });
}

}  // namespace korvanta::operator_server
