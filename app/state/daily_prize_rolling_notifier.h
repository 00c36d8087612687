#pragma once
// The result of a daily prize draw while the screen still shows it: set by a claim, emptied
// by a successful confirmation.
#include <QObject>
#include <optional>

#include "app/base/models/daily_prize.h"

namespace korvanta::app {

class DailyPrizeRollingNotifier : public QObject {
  Q_OBJECT

 public:
  explicit DailyPrizeRollingNotifier(QObject* parent = nullptr) : QObject(parent) {}

  const std::optional<DailyPrizeClaimResult>& state() const { return state_; }

  void set(DailyPrizeClaimResult result);
  void clear();

 signals:
  void stateChanged();

 private:
  std::optional<DailyPrizeClaimResult> state_;
};

}  // namespace korvanta::app
