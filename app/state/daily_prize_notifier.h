#pragma once
// The account's daily prize status: refreshed by the daily prize screen, changed by a draw
// (claim) and its confirmation.
#include <QCoroTask>
#include <QObject>

#include "app/base/core/date_time.h"
#include "app/base/models/daily_prize.h"
#include "app/sources/auth_api.h"
#include "app/state/auth_notifier.h"
#include "app/state/daily_prize_rolling_notifier.h"

namespace korvanta::app {

class DailyPrizeNotifier : public QObject {
  Q_OBJECT

 public:
  // Every reference must outlive the notifier and its tasks.
  DailyPrizeNotifier(AuthNotifier& auth, AuthApi& api, DailyPrizeRollingNotifier& rolling,
                     QObject* parent = nullptr);

  const DailyPrizeState& state() const { return state_; }

  // Signed out resets to the default state; only AuthSessionExpired is raised.
  QCoro::Task<> refresh();
  // Raises AuthSessionExpired "not signed in" without a token, and the API's failures.
  QCoro::Task<DailyPrizeClaimResult> claim();
  QCoro::Task<DailyPrizeState> confirm(DateTime rolledAt);

 signals:
  void stateChanged();

 private:
  void publish(DailyPrizeState state);

  AuthNotifier& auth_;
  AuthApi& api_;
  DailyPrizeRollingNotifier& rolling_;
  DailyPrizeState state_;
  bool busy_ = false;
};

}  // namespace korvanta::app
