/*
 * Makes sure the store holds a demo account that has something to show in each area of the API. A
 * new one starts as an ordinary fresh account and is then overwritten field by field in a local
 * copy, which enters the store complete at the end. The totals are written by hand next to the
 * entries they describe, so change them together. Saving is left to the caller.
 */
#include "tools/operator/demo_account.h"

#include "tools/operator/account_records.h"
#include "tools/operator/clock_text.h"
#include "tools/operator/secrets.h"

namespace korvanta::operator_server {

void ensureDemoAccount(AccountStore& store, const std::string& password) {
  if (Json* existing = store.account(kDemoUsername)) {
    // An existing account keeps its prizes, messages and usage across restarts; just the password
    // is brought into line. Checking it first avoids a new hash and a file write when nothing
    // differs.
    if (!verifyPassword(existing->value("password", Json::object()), password)) {
      (*existing)["password"] = hashPassword(password);
      store.markChanged();
    }
    return;
  }
  const int64_t now = nowMs();
  Json account =
      newAccountRecord(store, kDemoUsername, "demo@korvanta.test", hashPassword(password), now);
  account["tier"] = "platinum";
  account["plan_id"] = "platinum-monthly";
  account["concurrency"] = 3;
  // Exactly 30 days, so the user view shows 30 days left at the moment of creation.
  account["expires_at_ms"] = now + 30 * kMsPerDay;
  // The shift has to happen in 64 bits: 100 << 30 is 107374182400 and does not fit an int.
  account["quota_bytes"] = int64_t{100} << 30;
  account["used_bytes"] = int64_t{13} << 30;
  account["note"] = "demo account";
  // Timed between the fresh account's own messages, so the inbox reads: welcome, this one's
  // successor at 15 minutes old, this one at 30 minutes, then those of one and two hours ago.
  pushMessage(store, account, "流量提醒", "本月已使用 13 GB，共 100 GB。", "info", now - kMsPerHour / 2);
  pushMessage(store, account, "新节点上线", "新增东京、新加坡节点，欢迎体验。", "info", now - kMsPerHour / 4);

  // Yesterday's draw was redeemed, so today's is ready and the streak is alive.
  const int64_t yesterday = now - kMsPerDay;
  Json& prize = account["prize"];
  prize["rolled_at_ms"] = yesterday;
  prize["expires_at_ms"] = yesterday + 30'000;
  prize["prize"] = Json{{"hours", 24}, {"label", "1 天"}};
  prize["confirmed"] = true;
  // Redeemed 5 seconds after the roll, which lies within the 30 seconds the draw stays open.
  prize["redeemed_at_ms"] = yesterday + 5'000;
  prize["last_redeemed_day"] = utcDay(yesterday);
  prize["streak"] = 3;
  prize["total_hours_earned"] = 50;
  prize["total_draws"] = 4;

  Json& referral = account["referral"];
  // Matches the rewards below: two awarded invitees at 24 hours each make 48, and the pending one
  // adds 0 and is not counted.
  referral["success_count"] = 2;
  referral["hours_awarded"] = 48;
  referral["free_rider_usd"] = 3.5;
  for (const char* invitee : {"alice", "bob"})
    referral["rewards"].push_back(Json{{"invitee_id", invitee + std::string("-id")},
                                       {"invitee_name", invitee},
                                       {"state", "awarded"},
                                       {"hours_awarded", 24},
                                       {"created_at_ms", now - 3 * kMsPerDay},
                                       {"updated_at_ms", now - 2 * kMsPerDay}});
  referral["rewards"].push_back(Json{{"invitee_id", "carol-id"},
                                     {"invitee_name", "carol"},
                                     {"state", "pending"},
                                     {"hours_awarded", 0},
                                     {"created_at_ms", now - kMsPerDay},
                                     {"updated_at_ms", now - kMsPerDay}});
  // Stores the finished record and marks the store as changed; until here it existed only in this
  // function.
  store.addAccount(kDemoUsername, std::move(account));
}

}  // namespace korvanta::operator_server
