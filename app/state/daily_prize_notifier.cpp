/*
 * Holds the daily prize state and fills it from the API. refresh() goes through guardedRefresh(),
 * while claim() and confirm() send the current token and publish the state they get back. The
 * draw's result is shared through the rolling holder.
 */
#include "app/state/daily_prize_notifier.h"

#include <utility>

#include "app/base/core/app_exception.h"
#include "app/state/guarded_refresh.h"

namespace korvanta::app {

DailyPrizeNotifier::DailyPrizeNotifier(AuthNotifier& auth, AuthApi& api,
                                       DailyPrizeRollingNotifier& rolling, QObject* parent)
    : QObject(parent), auth_(auth), api_(api), rolling_(rolling) {}

void DailyPrizeNotifier::publish(DailyPrizeState state) {
  state_ = std::move(state);
  emit stateChanged();
}

QCoro::Task<> DailyPrizeNotifier::refresh() {
  return guardedRefresh(
      busy_, auth_.token(), DailyPrizeState{},
      [this](std::string token) { return api_.getDailyPrizeState(std::move(token)); },
      [this](DailyPrizeState state) { publish(std::move(state)); });
}

QCoro::Task<DailyPrizeClaimResult> DailyPrizeNotifier::claim() {
  const std::string token = auth_.token();
  if (token.empty()) throw AuthSessionExpired("not signed in");
  DailyPrizeClaimResult result = co_await api_.claimDailyPrize(token);
  // Set before publish(), so slots of this notifier's stateChanged() already find the draw.
  rolling_.set(result);
  publish(result.state);
  co_return result;
}

QCoro::Task<DailyPrizeState> DailyPrizeNotifier::confirm(DateTime rolledAt) {
  const std::string token = auth_.token();
  if (token.empty()) throw AuthSessionExpired("not signed in");
  DailyPrizeState state = co_await api_.confirmDailyPrize(token, rolledAt);
  publish(state);
  // Reached only when the confirmation succeeded; a failure throws above and the draw stays on
  // show.
  rolling_.clear();
  co_return state;
}

}  // namespace korvanta::app
