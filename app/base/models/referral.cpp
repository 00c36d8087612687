/*
 * Reads the referral summary and the reward entries from JSON through record::Fields. No key is
 * required, so an empty object gives a default record, but a text field of the wrong type still
 * throws.
 */
#include "app/base/models/referral.h"

#include "app/base/models/api_fields.h"
#include "app/base/models/record_fields.h"

namespace korvanta::app {

ReferralSummary ReferralSummary::fromJson(const Json& json) {
  const record::Fields fields(json, "ReferralSummary");
  ReferralSummary summary;
  summary.referralId = fields.optionalString("referral_id").value_or("");
  // Stays optional, so an absent name can be told from an empty one, unlike the id above.
  summary.username = fields.optionalString("username");
  summary.successCount = api::truncatedInt(fields, "success_count", 0);
  summary.hoursAwarded = api::truncatedInt(fields, "hours_awarded", 0);
  summary.freeRiderUsd = api::realNumber(fields, "free_rider_usd", 0.0);
  return summary;
}

ReferralReward ReferralReward::fromJson(const Json& json) {
  const record::Fields fields(json, "ReferralReward");
  ReferralReward reward;
  reward.inviteeId = fields.optionalString("invitee_id");
  reward.inviteeName = fields.optionalString("invitee_name").value_or("");
  // The word is stored as received, without a check against known states; only an absent or null
  // one becomes "pending".
  reward.state = fields.optionalString("state").value_or("pending");
  reward.hoursAwarded = api::truncatedInt(fields, "hours_awarded", 0);
  // After the fallback a missing date and a real epoch date look the same to callers.
  reward.createdAt = api::lenientDate(fields, "created_at").value_or(fromEpochMs(0));
  reward.updatedAt = api::lenientDate(fields, "updated_at").value_or(fromEpochMs(0));
  return reward;
}

}  // namespace korvanta::app
