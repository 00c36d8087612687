#pragma once
// The daily prize screen: the slot machine and its claim → spin → confirm sequence, the
// prize table, the draw statistics and the card of today's phase.
#include <QCoroTask>
#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QVariantAnimation>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <optional>

#include "app/base/models/daily_prize.h"
#include "view_model.h"

namespace korvanta::app {

class DailyPrizeNotifier;
class DailyPrizeRollingNotifier;

struct ShowcasePrize {
  int hours;
  const char* label;
  int chance;  // percent
};
// The prizes the showcase row lists and the slot machine cycles through; the labels are
// shown through QCoreApplication::translate("prize", label).
inline constexpr std::array<ShowcasePrize, 4> kShowcasePrizes{{
    {1, QT_TRANSLATE_NOOP("prize", "1 小时"), 50},
    {24, QT_TRANSLATE_NOOP("prize", "1 天"), 30},
    {72, QT_TRANSLATE_NOOP("prize", "3 天"), 15},
    {168, QT_TRANSLATE_NOOP("prize", "7 天"), 5},
}};

// What the slot machine's cells show at a spin value (0..1): all three cycle through the
// showcase labels below 0.95; from there the two small cells show "?" and the large one
// the shown result's prize ("?" without one).
struct SlotLabels {
  QString small;
  QString large;
};
SlotLabels slotMachineLabels(double spinValue, const std::optional<Prize>& shownPrize);

bool claimButtonEnabled(DailyPrizePhase phase, bool spinning);
QString claimButtonLabel(DailyPrizePhase phase, bool spinning);
// "HH:MM:SS"; the hours take as many digits as they need.
QString cooldownClock(int seconds);
QString dailyPrizePhaseName(DailyPrizePhase phase);

class DailyPrizeViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString phase READ phase NOTIFY stateChanged)
  Q_PROPERTY(bool spinning READ spinning NOTIFY spinChanged)
  Q_PROPERTY(double spinValue READ spinValue NOTIFY spinChanged)
  Q_PROPERTY(QString smallCellLabel READ smallCellLabel NOTIFY spinChanged)
  Q_PROPERTY(QString largeCellLabel READ largeCellLabel NOTIFY spinChanged)
  Q_PROPERTY(QString claimLabel READ claimLabel NOTIFY spinChanged)
  Q_PROPERTY(bool claimEnabled READ claimEnabled NOTIFY spinChanged)
  // label, chance
  Q_PROPERTY(QVariantList showcase READ showcase CONSTANT)
  Q_PROPERTY(int totalDraws READ totalDraws NOTIFY stateChanged)
  Q_PROPERTY(int totalHoursEarned READ totalHoursEarned NOTIFY stateChanged)
  Q_PROPERTY(int streak READ streak NOTIFY stateChanged)
  Q_PROPERTY(bool showRedeemed READ showRedeemed NOTIFY stateChanged)
  Q_PROPERTY(QString redeemedLabel READ redeemedLabel NOTIFY stateChanged)
  Q_PROPERTY(bool showCooldown READ showCooldown NOTIFY stateChanged)
  Q_PROPERTY(int secondsUntilNext READ secondsUntilNext NOTIFY stateChanged)
  Q_PROPERTY(bool showExpired READ showExpired NOTIFY stateChanged)
  // The prize card's opacity: the reveal animation through an ease-out curve.
  Q_PROPERTY(double revealOpacity READ revealOpacity NOTIFY revealChanged)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

 public:
  static constexpr int kSpinMs = 3200;
  static constexpr int kRevealMs = 380;

  explicit DailyPrizeViewModel(QObject* parent = nullptr);

  QString phase() const;
  bool spinning() const;
  double spinValue() const { return spinValue_; }
  QString smallCellLabel() const;
  QString largeCellLabel() const;
  QString claimLabel() const;
  bool claimEnabled() const;
  QVariantList showcase() const;
  int totalDraws() const;
  int totalHoursEarned() const;
  int streak() const;
  bool showRedeemed() const;
  QString redeemedLabel() const;
  bool showCooldown() const;
  int secondsUntilNext() const;
  bool showExpired() const;
  double revealOpacity() const;
  bool refreshing() const { return refreshing_; }

  // Refreshes the state once the screen has been drawn.
  Q_INVOKABLE void start();
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void claim();
  Q_INVOKABLE QString cooldownText(int seconds) const;

 signals:
  void stateChanged();
  void spinChanged();
  void revealChanged();
  void refreshingChanged();

 private:
  void onAttached() override;
  DailyPrizeNotifier& prizes() const;
  DailyPrizeRollingNotifier& rolling() const;
  QCoro::Task<> runClaim();
  QCoro::Task<> runConfirm(DateTime rolledAt);
  QCoro::Task<> runRefresh();
  void onStateChanged();
  void onSpinFinished();
  void revealForward();
  std::optional<Prize> shownPrize() const;
  DailyPrizePhase currentPhase() const;

  QVariantAnimation spin_;
  QVariantAnimation reveal_;
  QEasingCurve easeOut_;
  double spinValue_ = 0;
  double revealValue_ = 0;
  std::optional<DailyPrizeClaimResult> pending_;
  // From a claim on this screen until its confirmation has been answered.
  bool claimRunning_ = false;
  bool awaitingConfirm_ = false;
  bool refreshing_ = false;
};

}  // namespace korvanta::app
