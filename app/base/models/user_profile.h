#pragma once
// The account as the app knows it: identity, membership, quota and expiry, and the rights
// derived from them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/core/date_time.h"
#include "app/base/core/json.h"

namespace korvanta::app {

struct UserProfile {
  std::string username;
  std::optional<std::string> avatarUrl;
  std::optional<std::string> email;
  std::optional<DateTime> loggedInAt;
  std::optional<std::string> token;
  std::string role = "user";
  std::string status = "active";
  std::string tier = "none";  // also "bronze", "platinum"
  std::optional<std::string> planId;
  int daysLeft = 0;
  int concurrency = 1;
  bool isMember = false;
  std::optional<std::string> uuid;
  std::int64_t quotaBytes = 0;  // 0: no quota
  std::int64_t usedBytes = 0;
  std::optional<DateTime> expiresAt;
  std::optional<std::string> note;

  // Every field optional: a field left empty keeps its current value. avatarUrl and note
  // are always kept.
  struct Changes {
    std::optional<std::string> username;
    std::optional<std::string> email;
    std::optional<DateTime> loggedInAt;
    std::optional<std::string> token;
    std::optional<std::string> role;
    std::optional<std::string> status;
    std::optional<std::string> tier;
    std::optional<std::string> planId;
    std::optional<int> daysLeft;
    std::optional<int> concurrency;
    std::optional<bool> isMember;
    std::optional<std::string> uuid;
    std::optional<std::int64_t> quotaBytes;
    std::optional<std::int64_t> usedBytes;
    std::optional<DateTime> expiresAt;
  };
  UserProfile copyWith(const Changes& changes) const;

  bool isActive() const;     // status "active"
  bool isOverQuota() const;  // a quota is set and used up
  bool canConnect() const;   // active member within quota
  bool isExpired(DateTime now = DateTime::clock::now()) const;
  bool isAdmin() const;       // role "admin"
  double quotaRatio() const;  // used / quota in 0..1; 0 without a quota
  // "platinum" 2, "bronze" 1, anything else 0.
  static int tierRank(std::string_view tier);

  // The stored profile record: the seventeen fields in order, absent values as null,
  // date-times as ms.
  Json toMap() const;
  // Absent or null values give the defaults; a present value of the wrong type throws
  // (std::invalid_argument, std::out_of_range).
  static UserProfile fromMap(const Json& map);
  // The account as the operator API describes it, for the session `token`. Counters may
  // come as any number; an "expires_at" that is empty, unparsable or the server's zero
  // time ("0001-…") means no expiry. Wrong JSON types throw std::invalid_argument.
  static UserProfile fromApi(const Json& json, std::string token,
                             DateTime now = DateTime::clock::now());

  friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

}  // namespace korvanta::app
