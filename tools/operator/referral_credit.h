#pragma once
// Rewarding an account whose referral id a new account registered with.
#include <cstdint>
#include <string>

#include "tools/operator/account_store.h"

namespace korvanta::operator_server {

constexpr int64_t kReferralRewardHours = 24;

// Credits the owner of `referralId` (if any, and not the invitee) with a reward for
// `invitee`; an unknown id changes nothing.
void creditReferral(AccountStore& store, const std::string& referralId, Json& invitee,
                    int64_t nowMs);

}  // namespace korvanta::operator_server
