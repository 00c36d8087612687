/*
 * Keeps one draw result or none, signalling after each write, even when clear() finds nothing.
 */
#include "app/state/daily_prize_rolling_notifier.h"

#include <utility>

namespace korvanta::app {

void DailyPrizeRollingNotifier::set(DailyPrizeClaimResult result) {
  state_ = std::move(result);
  emit stateChanged();
}

void DailyPrizeRollingNotifier::clear() {
  state_.reset();
  emit stateChanged();
}

}  // namespace korvanta::app
