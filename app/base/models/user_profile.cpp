/*
 * Works out what an account may do and builds its record from two kinds of JSON. fromApi reads the
 * operator's snake_case keys and adds the session token and login time, while toMap and fromMap
 * handle the stored form with its camelCase keys. copyWith lays a set of changes over a copy, so
 * the original stays untouched. The rights are computed from the fields on each call, so they
 * follow a change of status or usage at once.
 */
#include "app/base/models/user_profile.h"

#include <algorithm>

#include "app/base/models/api_fields.h"
#include "app/base/models/record_fields.h"

namespace korvanta::app {
namespace {

// For plain fields. T can be deduced here for a plain field but not for an optional one, and the
// other way round in the next overload, so copyWith can call both by one name.
template <typename T>
void keepOrReplace(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

// For fields that are optional themselves: an empty change means keep, so a value can be replaced
// this way but not cleared.
template <typename T>
void keepOrReplace(std::optional<T>& field, const std::optional<T>& change) {
  if (change) field = change;
}

}  // namespace

UserProfile UserProfile::copyWith(const Changes& changes) const {
  UserProfile copy = *this;
  keepOrReplace(copy.username, changes.username);
  keepOrReplace(copy.email, changes.email);
  keepOrReplace(copy.loggedInAt, changes.loggedInAt);
  keepOrReplace(copy.token, changes.token);
  keepOrReplace(copy.role, changes.role);
  keepOrReplace(copy.status, changes.status);
  keepOrReplace(copy.tier, changes.tier);
  keepOrReplace(copy.planId, changes.planId);
  keepOrReplace(copy.daysLeft, changes.daysLeft);
  keepOrReplace(copy.concurrency, changes.concurrency);
  keepOrReplace(copy.isMember, changes.isMember);
  keepOrReplace(copy.uuid, changes.uuid);
  keepOrReplace(copy.quotaBytes, changes.quotaBytes);
  keepOrReplace(copy.usedBytes, changes.usedBytes);
  keepOrReplace(copy.expiresAt, changes.expiresAt);
  return copy;
}

// The comparison is exact, so "Active" does not count.
bool UserProfile::isActive() const { return status == "active"; }

// Usage equal to the quota already counts as over: 100 of 100 bytes is over, 99 is not. A quota of
// zero or less sets no limit.
bool UserProfile::isOverQuota() const { return quotaBytes >= 1 && usedBytes >= quotaBytes; }

// Expiry plays no part here; isExpired answers that separately from the date.
bool UserProfile::canConnect() const {
  return isActive() && isMember && !isOverQuota() && status != "disabled";
}

// Without a date the account does not expire, and at the exact moment of expiry it is not yet
// expired.
bool UserProfile::isExpired(DateTime now) const { return expiresAt && now > *expiresAt; }

bool UserProfile::isAdmin() const { return role == "admin"; }

double UserProfile::quotaRatio() const {
  // Guards the division below, which turns 50 of 200 into 0.25; 300 of 200 is held at 1 by the
  // clamp.
  if (quotaBytes <= 0) return 0.0;
  return std::clamp(static_cast<double>(usedBytes) / static_cast<double>(quotaBytes), 0.0, 1.0);
}

int UserProfile::tierRank(std::string_view tier) {
  if (tier == "platinum") return 2;
  if (tier == "bronze") return 1;
  return 0;
}

Json UserProfile::toMap() const {
  return Json{{"username", username},
              {"avatarUrl", record::orNull(avatarUrl)},
              {"email", record::orNull(email)},
              {"loggedInAt", record::orNull(loggedInAt)},
              {"token", record::orNull(token)},
              {"role", role},
              {"status", status},
              {"tier", tier},
              {"planId", record::orNull(planId)},
              {"daysLeft", daysLeft},
              {"concurrency", concurrency},
              {"isMember", isMember},
              {"uuid", record::orNull(uuid)},
              {"quotaBytes", quotaBytes},
              {"usedBytes", usedBytes},
              {"expiresAt", record::orNull(expiresAt)},
              {"note", record::orNull(note)}};
}

// The fallbacks repeat the member initializers of the struct, so an empty object gives a default
// profile; a change to one side needs the same change on the other.
UserProfile UserProfile::fromMap(const Json& map) {
  const record::Fields fields(map, "UserProfile");
  UserProfile profile;
  profile.username = fields.optionalString("username").value_or("");
  profile.avatarUrl = fields.optionalString("avatarUrl");
  profile.email = fields.optionalString("email");
  profile.loggedInAt = fields.optionalEpochMs("loggedInAt");
  profile.token = fields.optionalString("token");
  profile.role = fields.optionalString("role").value_or("user");
  profile.status = fields.optionalString("status").value_or("active");
  profile.tier = fields.optionalString("tier").value_or("none");
  profile.planId = fields.optionalString("planId");
  profile.daysLeft = fields.optionalInt("daysLeft", 0);
  profile.concurrency = fields.optionalInt("concurrency", 1);
  profile.isMember = fields.optionalBool("isMember", false);
  profile.uuid = fields.optionalString("uuid");
  profile.quotaBytes = fields.optionalInteger("quotaBytes").value_or(0);
  profile.usedBytes = fields.optionalInteger("usedBytes").value_or(0);
  profile.expiresAt = fields.optionalEpochMs("expiresAt");
  profile.note = fields.optionalString("note");
  return profile;
}

// avatarUrl is not read from the reply and stays empty in the result.
UserProfile UserProfile::fromApi(const Json& json, std::string token, DateTime now) {
  const record::Fields fields(json, "UserProfile");
  UserProfile profile;
  profile.username = fields.optionalString("username").value_or("");
  profile.email = fields.optionalString("email");
  profile.role = fields.optionalString("role").value_or("user");
  profile.status = fields.optionalString("status").value_or("active");
  profile.tier = fields.optionalString("tier").value_or("none");
  profile.planId = fields.optionalString("plan_id");
  // A fractional count is cut, not refused: 12.7 days reads as 12.
  profile.daysLeft = api::truncatedInt(fields, "days_left", 0);
  profile.concurrency = api::truncatedInt(fields, "concurrency", 1);
  profile.isMember = fields.optionalBool("is_member", false);
  profile.uuid = fields.optionalString("uuid");
  profile.quotaBytes = api::truncatedInteger(fields, "quota_bytes", 0);
  profile.usedBytes = api::truncatedInteger(fields, "used_bytes", 0);
  // Read as text first so that the zero time can be recognized; lenientDate then parses the same
  // key.
  const std::optional<std::string> expiresAt = fields.optionalString("expires_at");
  // Go servers send their zero time for "never"; it is not a real expiry.
  if (expiresAt && !expiresAt->starts_with("0001-"))
    profile.expiresAt = api::lenientDate(fields, "expires_at");
  profile.note = fields.optionalString("note");
  // Login time and token come from the caller, not from the reply; the token is a by-value
  // parameter and can be moved in.
  profile.loggedInAt = now;
  profile.token = std::move(token);
  return profile;
}

}  // namespace korvanta::app
