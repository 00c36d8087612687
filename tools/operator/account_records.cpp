/*
 * Builds account records as plain JSON objects, edits them in place and turns them into the
 * objects the API answers with. A new record gets its full set of fields first and then its inbox
 * through pushMessage, which takes message ids from the store. The views and the membership check
 * compare stored times with a time given by the caller, so one request can judge everything at the
 * same instant. pushMessage marks the store as changed, while addMembershipHours has no store at
 * hand and leaves that to its caller.
 */
#include "tools/operator/account_records.h"

#include "tools/operator/clock_text.h"
#include "tools/operator/secrets.h"

namespace korvanta::operator_server {

namespace {

// The "zero time" the client reads as "no expiry".
constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

// The groups of 8, 4, 4, 4 and 12 digits use up 32 characters, so the offsets need randomHex(16)
// to give that many.
std::string uuidText() {
  const std::string hex = randomHex(16);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

// Passes a stored null on as null, where value() with a string default would throw a type error. A
// missing key gives null too.
Json nullable(const Json& record, const char* key) {
  const auto found = record.find(key);
  return found == record.end() ? Json(nullptr) : *found;
}

}  // namespace

// Only builds the record; the caller has to add it to the store. The store changes all the same,
// since each pushMessage call uses up a message id.
Json newAccountRecord(AccountStore& store, const std::string& username, const std::string& email,
                      Json passwordRecord, int64_t nowMs) {
  Json account{
      {"username", username},
      {"email", email.empty() ? Json(nullptr) : Json(email)},
      {"role", "user"},
      {"status", "active"},
      {"tier", "none"},
      {"plan_id", nullptr},
      {"concurrency", 1},
      {"uuid", uuidText()},
      {"quota_bytes", 0},
      {"used_bytes", 0},
      {"expires_at_ms", 0},
      {"note", nullptr},
      {"password", std::move(passwordRecord)},
      {"created_at_ms", nowMs},
      {"subscription_secret", randomHex(16)},
      {"referral_id", "R" + randomHex(4)},
      {"referred_by", nullptr},
      {"messages", Json::array()},
      {"prize",
       {{"rolled_at_ms", 0},
        {"expires_at_ms", 0},
        {"prize", nullptr},
        {"confirmed", false},
        {"redeemed_at_ms", 0},
        {"last_redeemed_day", -1},
        {"streak", 0},
        {"total_hours_earned", 0},
        {"total_draws", 0}}},
      {"referral",
       {{"success_count", 0}, {"hours_awarded", 0}, {"free_rider_usd", 0.0},
        {"rewards", Json::array()}}}};
  // The welcome note is the newest, so the inbox opens with it.
  pushMessage(store, account, "安全提醒", "请勿将账号分享给他人，异常登录将被限制。", "critical",
              nowMs - 2 * kMsPerHour);
  pushMessage(store, account, "维护通知", "本周六凌晨 2:00 至 4:00 部分节点维护。", "warn",
              nowMs - kMsPerHour);
  pushMessage(store, account, "欢迎使用 Korvanta", "每天可在「免费领会员」抽取会员时长。", "info",
              nowMs);
  return account;
}

// An expiry equal to nowMs already counts as ended, and the 0 of a new account is never ahead of
// the clock.
bool isMember(const Json& account, int64_t nowMs) {
  return account.value("status", "active") == "active" &&
         account.value("expires_at_ms", int64_t{0}) > nowMs;
}

Json userView(const Json& account, int64_t nowMs) {
  const int64_t expiresAtMs = account.value("expires_at_ms", int64_t{0});
  const int64_t leftMs = expiresAtMs - nowMs;
  // Rounds up so that a day just begun still counts: 1 ms left gives 1, exactly 24 hours gives 1,
  // and 1 ms more gives 2. A lapsed membership gives 0, not a negative number.
  const int64_t daysLeft = leftMs > 0 ? (leftMs + kMsPerDay - 1) / kMsPerDay : 0;
  // days_left depends on the expiry alone, but is_member also needs the status "active", so an
  // account that is not active can show days left and still not be a member.
  return Json{{"username", account.value("username", "")},
              {"email", nullable(account, "email")},
              {"role", account.value("role", "user")},
              {"status", account.value("status", "active")},
              {"tier", account.value("tier", "none")},
              {"plan_id", nullable(account, "plan_id")},
              {"days_left", daysLeft},
              {"concurrency", account.value("concurrency", 1)},
              {"is_member", isMember(account, nowMs)},
              {"uuid", nullable(account, "uuid")},
              {"quota_bytes", account.value("quota_bytes", int64_t{0})},
              {"used_bytes", account.value("used_bytes", int64_t{0})},
              {"expires_at", expiresAtMs > 0 ? isoFromMs(expiresAtMs) : std::string(kZeroTime)},
              {"note", nullable(account, "note")}};
}

// With 10 hours left, adding 24 gives an expiry 34 hours from now; a lapsed or new account gets
// exactly 24. A tier other than "none" is kept.
void addMembershipHours(Json& account, int64_t hours, int64_t nowMs) {
  const int64_t current = account.value("expires_at_ms", int64_t{0});
  account["expires_at_ms"] = std::max(current, nowMs) + hours * kMsPerHour;
  if (account.value("tier", "none") == "none") account["tier"] = "bronze";
}

Json messageView(const Json& message) {
  const int64_t readAtMs = message.value("read_at_ms", int64_t{0});
  // The id is the one field a message must have: at() throws without it, while the others fall
  // back to defaults.
  return Json{{"id", message.at("id")},
              {"title", message.value("title", "")},
              {"body", message.value("body", "")},
              {"severity", message.value("severity", "info")},
              {"author_name", message.value("author_name", "Korvanta")},
              {"created_at", isoFromMs(message.value("created_at_ms", int64_t{0}))},
              {"read", message.value("read", false)},
              {"read_at", readAtMs > 0 ? Json(isoFromMs(readAtMs)) : Json(nullptr)}};
}

void pushMessage(AccountStore& store, Json& account, const std::string& title,
                 const std::string& body, const std::string& severity, int64_t createdAtMs) {
  Json message{{"id", store.nextMessageId()},   {"title", title},
               {"body", body},                  {"severity", severity},
               {"author_name", "Korvanta 运营"}, {"created_at_ms", createdAtMs},
               {"read", false},                 {"read_at_ms", 0}};
  // Kept newest first whatever order messages are added in.
  Json& inbox = account["messages"];
  // Walks past strictly newer messages only, so a message with the same time as an existing one
  // lands in front of it.
  auto position = inbox.begin();
  while (position != inbox.end() && position->value("created_at_ms", int64_t{0}) > createdAtMs)
    ++position;
  inbox.insert(position, std::move(message));
  store.markChanged();
}

}  // namespace korvanta::operator_server
