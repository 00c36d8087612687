#pragma once
// The daily prize: one draw per UTC day, confirmed within a window or lost.
//
// Phases, as answered: "rolling" while a draw waits for its confirmation; "expired" when the
// window of today's draw passed unconfirmed (a new draw is allowed); "redeemed" for a few
// minutes after a confirmation, then "cooldown" until the next UTC midnight; "ready" otherwise.
#include <cstdint>

#include <nlohmann/json.hpp>

namespace korvanta::operator_server {

using Json = nlohmann::ordered_json;

constexpr int64_t kRedeemedShownMs = 5 * 60 * 1000;

std::string prizePhase(const Json& prize, int64_t nowMs);

// The state object the API answers with, from the account's stored "prize" record.
Json prizeStateView(const Json& prize, int64_t nowMs);

// One of the fixed prizes, drawn with their chances (50/30/15/5 %).
Json drawPrize();

}  // namespace korvanta::operator_server
