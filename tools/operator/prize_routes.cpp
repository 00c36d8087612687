/*
 * Serves the daily prize: reading its state, claiming a draw and confirming it. Each handler reads
 * the clock once and passes that time on, so the phase, the stored times and the answer agree. A
 * claim leaves a pending draw in the account's prize record, and the hours are credited only by a
 * matching confirmation. Both steps edit the stored JSON in place and then mark the store as
 * changed.
 */
#include "tools/operator/account_records.h"
#include "tools/operator/auth_routes.h"
#include "tools/operator/clock_text.h"
#include "tools/operator/prize_rules.h"

namespace korvanta::operator_server {

namespace {

// An expired draw is overwritten by the new one and its hours are never credited. The other
// phases, including a draw still waiting, are answered with 429.
Reply claim(ServiceContext& context, Json& account, int64_t now) {
  Json& prize = account["prize"];
  const std::string phase = prizePhase(prize, now);
  if (phase != "ready" && phase != "expired")
    return errorReply(429, "today's draw has already been made");
  const Json won = drawPrize();
  // This time also identifies the draw: confirm accepts only a rolled_at equal to it.
  prize["rolled_at_ms"] = now;
  prize["expires_at_ms"] = now + context.settings.prizeWindowMs;
  prize["prize"] = won;
  // Must be reset, because a true left from an earlier confirmation would hide the new draw from
  // prizePhase and allow another claim at once.
  prize["confirmed"] = false;
  prize["total_draws"] = prize.value("total_draws", int64_t{0}) + 1;
  context.store.markChanged();
  return jsonReply(Json{{"prize", won},
                        {"rolled_at", isoFromMs(now)},
                        {"expires_at", isoFromMs(now + context.settings.prizeWindowMs)},
                        {"state", prizeStateView(prize, now)}});
}

// Malformed input gets 400, a draw that does not match 404, and a late one 410. Repeating a
// successful confirmation gets 404, because confirmed is then set, so the hours are added once.
Reply confirm(ServiceContext& context, const Request& request, Json& account, int64_t now) {
  const auto body = jsonObjectBody(request);
  if (!body) return errorReply(400, "body must be a JSON object");
  const auto rolledAtText = body->find("rolled_at");
  if (rolledAtText == body->end() || !rolledAtText->is_string())
    return errorReply(400, "rolled_at is required");
  const auto rolledAt = msFromIso(rolledAtText->get<std::string>());
  if (!rolledAt) return errorReply(400, "rolled_at is not an ISO 8601 time");

  Json& prize = account["prize"];
  const bool waiting = prize.value("rolled_at_ms", int64_t{0}) > 0 && !prize.value("confirmed", false);
  if (!waiting || prize.value("rolled_at_ms", int64_t{0}) != *rolledAt)
    return errorReply(404, "no draw waiting for confirmation");
  // The last millisecond still counts, as in prizePhase.
  if (now > prize.value("expires_at_ms", int64_t{0}))
    return errorReply(410, "the confirmation window has passed");

  const int64_t hours = prize["prize"].value("hours", int64_t{0});
  const int64_t today = utcDay(now);
  const int64_t lastDay = prize.value("last_redeemed_day", int64_t{-1});
  // The streak follows the day of confirmation, not of the draw. With a streak of 4 last redeemed
  // on day 100, confirming on day 101 gives 5, and on day 102 gives 1.
  prize["streak"] = lastDay == today - 1 ? prize.value("streak", int64_t{0}) + 1 : int64_t{1};
  prize["last_redeemed_day"] = today;
  prize["confirmed"] = true;
  prize["redeemed_at_ms"] = now;
  prize["total_hours_earned"] = prize.value("total_hours_earned", int64_t{0}) + hours;
  addMembershipHours(account, hours, now);
  context.store.markChanged();
  return jsonReply(prizeStateView(prize, now));
}

}  // namespace

// The handlers keep a reference to context, so it must outlive the router.
void addPrizeRoutes(Router& router, ServiceContext& context) {
  router.add("GET", "/auth/dailyprize", [&context](const Request& r, const PathParams&) {
    const int64_t now = nowMs();
    auto caller = authenticate(context, r, now);
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    return jsonReply(prizeStateView(std::get<Caller>(caller).account->at("prize"), now));
  });
  router.add("POST", "/auth/dailyprize/claim", [&context](const Request& r, const PathParams&) {
    const int64_t now = nowMs();
    auto caller = authenticate(context, r, now);
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    return claim(context, *std::get<Caller>(caller).account, now);
  });
  router.add("POST", "/auth/dailyprize/confirm", [&context](const Request& r, const PathParams&) {
    const int64_t now = nowMs();
    auto caller = authenticate(context, r, now);
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    return confirm(context, r, *std::get<Caller>(caller).account, now);
  });
}

}  // namespace korvanta::operator_server
