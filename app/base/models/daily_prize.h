#pragma once
// The daily prize draw: the account's draw state, the prize and the result of a claim.
#include <optional>
#include <string>

#include "app/base/core/date_time.h"
#include "app/base/core/json.h"

namespace korvanta::app {

enum class DailyPrizePhase { ready, rolling, redeemed, expired, cooldown, unknown };

// Absent "phase" is `ready`; an unknown word is `unknown`.
DailyPrizePhase dailyPrizePhaseFromString(const std::optional<std::string>& text);

struct Prize {
  int hours = 0;
  std::string label;

  // The label, or a text made from the hours when the label is empty: "神秘奖励" below one
  // hour, "N 小时" up to a day, else whole days rounded ("N 天").
  std::string displayLabel() const;

  static Prize fromJson(const Json& json);

  friend bool operator==(const Prize&, const Prize&) = default;
};

struct DailyPrizeState {
  DailyPrizePhase phase = DailyPrizePhase::ready;
  std::optional<Prize> prize;
  std::optional<DateTime> rolledAt;
  std::optional<DateTime> expiresAt;
  std::optional<DateTime> nextAvailableAt;
  int secondsUntilNext = 0;
  int streak = 0;
  int totalHoursEarned = 0;
  int totalDraws = 0;

  // Empty or unparsable date texts are dropped; counters may come as any number.
  static DailyPrizeState fromJson(const Json& json);

  friend bool operator==(const DailyPrizeState&, const DailyPrizeState&) = default;
};

struct DailyPrizeClaimResult {
  Prize prize;
  DateTime rolledAt{};   // the epoch when missing or unparsable
  DateTime expiresAt{};  // the epoch when missing or unparsable
  DailyPrizeState state;

  // "prize" must be an object; a missing "state" gives the default state.
  static DailyPrizeClaimResult fromJson(const Json& json);

  friend bool operator==(const DailyPrizeClaimResult&, const DailyPrizeClaimResult&) = default;
};

}  // namespace korvanta::app
