/*
 * Turns the draw and claim JSON into value records and words a prize for display. A claim reply is
 * read from the outside in: its prize and its optional state go through the same readers that
 * serve a standalone state. Missing fields mostly become defaults, while a value of the wrong type
 * in a text field throws through record::Fields.
 */
#include "app/base/models/daily_prize.h"

#include <cmath>

#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"
#include "app/base/models/api_fields.h"
#include "app/base/models/record_fields.h"

namespace korvanta::app {

DailyPrizePhase dailyPrizePhaseFromString(const std::optional<std::string>& text) {
  if (!text) return DailyPrizePhase::ready;
  if (*text == "ready") return DailyPrizePhase::ready;
  if (*text == "rolling") return DailyPrizePhase::rolling;
  if (*text == "redeemed") return DailyPrizePhase::redeemed;
  if (*text == "expired") return DailyPrizePhase::expired;
  if (*text == "cooldown") return DailyPrizePhase::cooldown;
  return DailyPrizePhase::unknown;
}

std::string Prize::displayLabel() const {
  if (!label.empty()) return label;
  // Zero, the value when "hours" is absent, and negative hours both end here, so no count below
  // one is ever shown.
  if (hours < 1) return translate("prize", "神秘奖励");
  if (hours < 24) return fillArgs(translate("prize", "%1 小时"), {std::to_string(hours)});
  // Dividing by 24.0 keeps the fraction for lround, which rounds halves up here: 35 hours reads as
  // 1 day, 36 hours (1.5) as 2.
  return fillArgs(translate("prize", "%1 天"), {std::to_string(std::lround(hours / 24.0))});
}

Prize Prize::fromJson(const Json& json) {
  const record::Fields fields(json, "Prize");
  return Prize{api::truncatedInt(fields, "hours", 0),
               fields.optionalString("label").value_or("")};
}

DailyPrizeState DailyPrizeState::fromJson(const Json& json) {
  const record::Fields fields(json, "DailyPrizeState");
  DailyPrizeState state;
  state.phase = dailyPrizePhaseFromString(fields.optionalString("phase"));
  // An absent or null prize leaves the optional empty; a present one that is not an object throws
  // from the Fields constructor inside Prize::fromJson.
  if (const Json* prize = fields.find("prize")) state.prize = Prize::fromJson(*prize);
  state.rolledAt = api::lenientDate(fields, "rolled_at");
  state.expiresAt = api::lenientDate(fields, "expires_at");
  state.nextAvailableAt = api::lenientDate(fields, "next_available_at");
  state.secondsUntilNext = api::truncatedInt(fields, "seconds_until_next", 0);
  state.streak = api::truncatedInt(fields, "streak", 0);
  state.totalHoursEarned = api::truncatedInt(fields, "total_hours_earned", 0);
  state.totalDraws = api::truncatedInt(fields, "total_draws", 0);
  return state;
}

DailyPrizeClaimResult DailyPrizeClaimResult::fromJson(const Json& json) {
  const record::Fields fields(json, "DailyPrizeClaimResult");
  const Json* prize = fields.find("prize");
  // Checked here so the error names the claim and its "prize" key. fail() does not return, so the
  // dereference below never meets nullptr.
  if (prize == nullptr || !prize->is_object()) fields.fail("prize", "must be an object");
  DailyPrizeClaimResult result;
  result.prize = Prize::fromJson(*prize);
  result.rolledAt = api::lenientDate(fields, "rolled_at").value_or(fromEpochMs(0));
  result.expiresAt = api::lenientDate(fields, "expires_at").value_or(fromEpochMs(0));
  if (const Json* state = fields.find("state")) result.state = DailyPrizeState::fromJson(*state);
  return result;
}

}  // namespace korvanta::app
