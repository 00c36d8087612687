#pragma once
// The referral programme: the account's summary and the rewards earned by invitees.
#include <optional>
#include <string>

#include "app/base/core/date_time.h"
#include "app/base/core/json.h"

namespace korvanta::app {

struct ReferralSummary {
  std::string referralId;  // empty until the server names one
  std::optional<std::string> username;
  int successCount = 0;
  int hoursAwarded = 0;
  double freeRiderUsd = 0.0;

  static ReferralSummary fromJson(const Json& json);

  friend bool operator==(const ReferralSummary&, const ReferralSummary&) = default;
};

struct ReferralReward {
  std::optional<std::string> inviteeId;
  std::string inviteeName;
  std::string state = "pending";
  int hoursAwarded = 0;
  DateTime createdAt{};  // the epoch when missing, empty or unparsable
  DateTime updatedAt{};  // the epoch when missing, empty or unparsable

  static ReferralReward fromJson(const Json& json);

  friend bool operator==(const ReferralReward&, const ReferralReward&) = default;
};

}  // namespace korvanta::app
