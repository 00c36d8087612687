#pragma once
// The signed-in session persisted between runs under "auth_session".
#include <optional>
#include <string>

#include "app/base/core/date_time.h"
#include "app/base/core/json.h"

namespace korvanta::app {

struct AuthSession {
  std::string token;     // empty: unusable
  std::string username;  // empty: unusable
  std::optional<std::string> email;
  std::string role = "user";
  DateTime createdAt{};  // the epoch when the stored record has none
  std::optional<DateTime> lastSeenAt;

  // Keys in order: token, username, email (or null), role, createdAt (ms),
  // lastSeenAt (ms or null).
  Json toMap() const;
  // Absent or null values give the defaults; a present value of the wrong type throws
  // (std::invalid_argument, std::out_of_range).
  static AuthSession fromMap(const Json& map);

  // A copy with `lastSeenAt` replaced; none keeps the current value.
  AuthSession copyWith(std::optional<DateTime> lastSeenAt = std::nullopt) const;

  friend bool operator==(const AuthSession&, const AuthSession&) = default;
};

}  // namespace korvanta::app
