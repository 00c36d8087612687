/*
 * Derives the state of the daily prize from the stored times and the current time. The phase
 * itself is never stored, so it moves on without any write as the clock advances. prizePhase
 * decides it and prizeStateView builds the answer around it, while drawPrize only picks a prize
 * and leaves recording it to the caller.
 */
#include "tools/operator/prize_rules.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "tools/operator/clock_text.h"

namespace korvanta::operator_server {

namespace {

int64_t field(const Json& prize, const char* key) { return prize.value(key, int64_t{0}); }

bool pending(const Json& prize) {
  return field(prize, "rolled_at_ms") > 0 && !prize.value("confirmed", false);
}

}  // namespace

// A draw can outlive its day: rolled at 23:59:50 with a 30 second window, it is "rolling" until
// 00:00:20, then "ready" rather than "expired", since it was not made today.
std::string prizePhase(const Json& prize, int64_t nowMs) {
  const int64_t today = utcDay(nowMs);
  if (pending(prize)) {
    if (nowMs <= field(prize, "expires_at_ms")) return "rolling";
    if (utcDay(field(prize, "rolled_at_ms")) == today) return "expired";
  }
  const int64_t redeemedAt = field(prize, "redeemed_at_ms");
  if (prize.value("confirmed", false) && redeemedAt > 0 && utcDay(redeemedAt) == today)
    return nowMs - redeemedAt < kRedeemedShownMs ? "redeemed" : "cooldown";
  return "ready";
}

Json prizeStateView(const Json& prize, int64_t nowMs) {
  const std::string phase = prizePhase(prize, nowMs);
  // The streak shown is broken once a whole day passed without a redeemed draw.
  const bool streakAlive = prize.value("last_redeemed_day", int64_t{-1}) >= utcDay(nowMs) - 1;
  Json state{{"phase", phase}};
  if (phase != "ready" && prize.contains("prize") && prize["prize"].is_object())
    state["prize"] = prize["prize"];
  if (phase != "ready") {
    state["rolled_at"] = isoFromMs(field(prize, "rolled_at_ms"));
    state["expires_at"] = isoFromMs(field(prize, "expires_at_ms"));
  }
  if (phase == "redeemed" || phase == "cooldown") {
    const int64_t next = nextUtcMidnightMs(nowMs);
    state["next_available_at"] = isoFromMs(next);
    // Rounds up, so 1 ms left gives 1 second and 1001 ms gives 2; zero is never shown while
    // waiting.
    state["seconds_until_next"] = (next - nowMs + 999) / 1000;
  } else {
    state["seconds_until_next"] = 0;
  }
  // A draw redeemed yesterday keeps the streak visible, because today's can still extend it.
  state["streak"] = streakAlive ? field(prize, "streak") : 0;
  state["total_hours_earned"] = field(prize, "total_hours_earned");
  state["total_draws"] = field(prize, "total_draws");
  return state;
}

Json drawPrize() {
  unsigned char byte[4];
  if (RAND_bytes(byte, sizeof byte) != 1) throw std::runtime_error("no random bytes available");
  // Four bytes keep the modulo bias tiny: 2^32 leaves 96 over when divided by 100, so rolls 0 to
  // 95 have one extra source value among about 42.9 million.
  const uint32_t roll = (uint32_t{byte[0]} << 24 | uint32_t{byte[1]} << 16 |
                         uint32_t{byte[2]} << 8 | uint32_t{byte[3]}) % 100;
  // The limits are cumulative: 0-49, 50-79, 80-94 and 95-99 give the 50, 30, 15 and 5 percent
  // chances.
  if (roll < 50) return Json{{"hours", 1}, {"label", "1 小时"}};
  if (roll < 80) return Json{{"hours", 24}, {"label", "1 天"}};
  if (roll < 95) return Json{{"hours", 72}, {"label", "3 天"}};
  return Json{{"hours", 168}, {"label", "7 天"}};
}

}  // namespace korvanta::operator_server
