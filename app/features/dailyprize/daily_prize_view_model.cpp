/*
 * Drives a draw through claim, spin and confirmation, and derives what the screen shows from the
 * prize notifier's state and two animations. A successful claim stores its result and starts the
 * spin; the end of the spin sends the confirmation, and a confirmed prize fades in. claimRunning_
 * spans that whole sequence, blocking a second claim and keeping state changes from revealing the
 * prize early. The notifiers are reachable only after attach(), so their signals are connected in
 * onAttached() and not in the constructor.
 */
#include "daily_prize_view_model.h"

#include <QCoreApplication>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QtDebug>
#include <cmath>
#include <exception>

#include "app/base/core/failure_texts.h"
#include "app/composition/provider_container.h"
#include "app/state/daily_prize_notifier.h"
#include "app/state/daily_prize_rolling_notifier.h"
#include "app_context.h"

namespace korvanta::app {

namespace {

// The shown result's cell switches from cycling labels to the result here.
constexpr double kSettleAt = 0.95;
// Label steps over a full spin: 3200 ms / 32 gives 100 ms per label.
constexpr int kLabelChanges = 32;

QString failureNotice(std::exception_ptr failure, FailureTexts texts) {
  return QString::fromStdString(failureText(failure, texts));
}

}  // namespace

// At 0.5 the step is 16, and 16 % 4 picks the first label; at 0.94 it is 30, and 30 % 4 = 2 picks
// the third. From 0.95, the last 160 ms of the spin, the cells hold still.
SlotLabels slotMachineLabels(double spinValue, const std::optional<Prize>& shownPrize) {
  if (spinValue < kSettleAt) {
    const auto index = static_cast<std::size_t>(std::floor(spinValue * kLabelChanges)) %
                       kShowcasePrizes.size();
    const QString label = QCoreApplication::translate("prize", kShowcasePrizes[index].label);
    return {label, label};
  }
  const QString unknown = QStringLiteral("?");
  return {unknown,
          shownPrize ? QString::fromStdString(shownPrize->displayLabel()) : unknown};
}

// An expired draw can be claimed again. The rolling and unknown phases keep the button disabled,
// although its label then reads like the ready one.
bool claimButtonEnabled(DailyPrizePhase phase, bool spinning) {
  return !spinning && (phase == DailyPrizePhase::ready || phase == DailyPrizePhase::expired);
}

QString claimButtonLabel(DailyPrizePhase phase, bool spinning) {
  // Tested first, so a running spin outranks whatever phase the notifier reports meanwhile.
  if (spinning) return QCoreApplication::translate("prize", "抽奖中…");
  if (phase == DailyPrizePhase::redeemed) return QCoreApplication::translate("prize", "今日已领");
  if (phase == DailyPrizePhase::cooldown) return QCoreApplication::translate("prize", "冷却中…");
  return QCoreApplication::translate("prize", "点击领取");
}

// 3725 seconds give "01:02:05", negative input gives "00:00:00", and 100 hours or more simply
// widen the first field.
QString cooldownClock(int seconds) {
  const int left = std::max(seconds, 0);
  return QStringLiteral("%1:%2:%3")
      .arg(left / 3600, 2, 10, QLatin1Char('0'))
      .arg((left % 3600) / 60, 2, 10, QLatin1Char('0'))
      .arg(left % 60, 2, 10, QLatin1Char('0'));
}

QString dailyPrizePhaseName(DailyPrizePhase phase) {
  switch (phase) {
    case DailyPrizePhase::ready: return QStringLiteral("ready");
    case DailyPrizePhase::rolling: return QStringLiteral("rolling");
    case DailyPrizePhase::redeemed: return QStringLiteral("redeemed");
    case DailyPrizePhase::expired: return QStringLiteral("expired");
    case DailyPrizePhase::cooldown: return QStringLiteral("cooldown");
    case DailyPrizePhase::unknown: break;
  }
  // Reached by `unknown` and by any value outside the enumeration.
  return QStringLiteral("unknown");
}

DailyPrizeViewModel::DailyPrizeViewModel(QObject* parent)
    : ViewModel(parent), easeOut_(QEasingCurve::BezierSpline) {
  // The standard ease-out: cubic Bézier (0, 0), (0.58, 1).
  easeOut_.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));

  spin_.setStartValue(0.0);
  spin_.setEndValue(1.0);
  spin_.setDuration(kSpinMs);
  connect(&spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    spinValue_ = value.toDouble();
    emit spinChanged();
  });
  // Starting or stopping the spin changes `spinning` and the button even when the spin value stays
  // the same.
  connect(&spin_, &QVariantAnimation::stateChanged, this, [this] { emit spinChanged(); });
  connect(&spin_, &QVariantAnimation::finished, this, &DailyPrizeViewModel::onSpinFinished);

  // No start value is set here; revealForward() supplies it on each run.
  reveal_.setEndValue(1.0);
  reveal_.setDuration(kRevealMs);
  connect(&reveal_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    revealValue_ = value.toDouble();
    emit revealChanged();
  });
}

void DailyPrizeViewModel::onAttached() {
  connect(&prizes(), &DailyPrizeNotifier::stateChanged, this, &DailyPrizeViewModel::onStateChanged);
  // The large cell can take its prize from this notifier, so a change there must refresh the cell
  // labels.
  connect(&rolling(), &DailyPrizeRollingNotifier::stateChanged, this,
          [this] { emit spinChanged(); });
  // Run once by hand, so a prize redeemed before this screen opened is picked up without waiting
  // for a signal.
  onStateChanged();
}

DailyPrizeNotifier& DailyPrizeViewModel::prizes() const { return container().dailyPrize(); }

DailyPrizeRollingNotifier& DailyPrizeViewModel::rolling() const {
  return container().dailyPrizeRolling();
}

DailyPrizePhase DailyPrizeViewModel::currentPhase() const { return prizes().state().phase; }

QString DailyPrizeViewModel::phase() const { return dailyPrizePhaseName(currentPhase()); }

bool DailyPrizeViewModel::spinning() const {
  return spin_.state() == QAbstractAnimation::Running;
}

// This screen's own claim wins over the rolling notifier's state. It stays set after the
// confirmation, so the cell keeps showing the prize that was drawn.
std::optional<Prize> DailyPrizeViewModel::shownPrize() const {
  if (pending_) return pending_->prize;
  if (rolling().state()) return rolling().state()->prize;
  return std::nullopt;
}

QString DailyPrizeViewModel::smallCellLabel() const {
  return slotMachineLabels(spinValue_, shownPrize()).small;
}

QString DailyPrizeViewModel::largeCellLabel() const {
  return slotMachineLabels(spinValue_, shownPrize()).large;
}

QString DailyPrizeViewModel::claimLabel() const {
  return claimButtonLabel(currentPhase(), spinning());
}

bool DailyPrizeViewModel::claimEnabled() const {
  return claimButtonEnabled(currentPhase(), spinning());
}

QVariantList DailyPrizeViewModel::showcase() const {
  QVariantList cells;
  for (const ShowcasePrize& prize : kShowcasePrizes)
    cells.append(QVariantMap{{"label", QCoreApplication::translate("prize", prize.label)},
                             {"chance", tr("概率 %1%").arg(prize.chance)}});
  return cells;
}

int DailyPrizeViewModel::totalDraws() const { return prizes().state().totalDraws; }
int DailyPrizeViewModel::totalHoursEarned() const { return prizes().state().totalHoursEarned; }
int DailyPrizeViewModel::streak() const { return prizes().state().streak; }

// Needs the prize as well as the phase, so the card does not appear without a label.
bool DailyPrizeViewModel::showRedeemed() const {
  return currentPhase() == DailyPrizePhase::redeemed && prizes().state().prize.has_value();
}

QString DailyPrizeViewModel::redeemedLabel() const {
  const auto& prize = prizes().state().prize;
  return prize ? QString::fromStdString(prize->displayLabel()) : QString();
}

bool DailyPrizeViewModel::showCooldown() const {
  return currentPhase() == DailyPrizePhase::cooldown;
}

int DailyPrizeViewModel::secondsUntilNext() const { return prizes().state().secondsUntilNext; }

bool DailyPrizeViewModel::showExpired() const { return currentPhase() == DailyPrizePhase::expired; }

double DailyPrizeViewModel::revealOpacity() const {
  return easeOut_.valueForProgress(revealValue_);
}

QString DailyPrizeViewModel::cooldownText(int seconds) const {
  return tr("距离下次可领取还有 %1").arg(cooldownClock(seconds));
}

void DailyPrizeViewModel::onStateChanged() {
  emit stateChanged();
  // The button's label and enabled state depend on the phase but are announced by spinChanged, so
  // both signals are needed.
  emit spinChanged();
  // A prize redeemed before this screen's own claim fades in when it first appears, so an
  // already redeemed prize is not left invisible.
  if (!claimRunning_ && showRedeemed() && revealValue_ == 0.0 &&
      reveal_.state() != QAbstractAnimation::Running)
    revealForward();
}

// Continues from the current opacity progress at the same speed: from 0.25 the remaining run takes
// 380 * 0.75 = 285 ms.
void DailyPrizeViewModel::revealForward() {
  reveal_.stop();
  reveal_.setStartValue(revealValue_);
  reveal_.setDuration(static_cast<int>(kRevealMs * (1.0 - revealValue_)));
  reveal_.start();
}

void DailyPrizeViewModel::start() {
  // A zero timer runs once control is back in the event loop; with `this` as context it is dropped
  // if the screen closes first. Unlike refresh(), this path does not raise the refreshing flag.
  QTimer::singleShot(0, this, [this] {
    [[maybe_unused]] QCoro::Task<> refreshing = runRefresh();
  });
}

void DailyPrizeViewModel::refresh() {
  refreshing_ = true;
  emit refreshingChanged();
  [[maybe_unused]] QCoro::Task<> refreshing = runRefresh();
}

QCoro::Task<> DailyPrizeViewModel::runRefresh() {
  QPointer<DailyPrizeViewModel> self(this);
  try {
    auto task = prizes().refresh();
    co_await std::move(task);
  } catch (const std::exception& error) {
    // Only an expired session gets here; the session state deals with it.
    qWarning() << "[DailyPrize] refresh failed:" << error.what();
  }
  // Resuming after the screen is gone must not touch its members.
  if (!self) co_return;
  refreshing_ = false;
  emit refreshingChanged();
}

void DailyPrizeViewModel::claim() { [[maybe_unused]] QCoro::Task<> claiming = runClaim(); }

QCoro::Task<> DailyPrizeViewModel::runClaim() {
  // The flag is tested besides the spin because the request comes before the spin and the
  // confirmation after it; a tap in either gap is ignored.
  if (spinning() || claimRunning_) co_return;
  QPointer<DailyPrizeViewModel> self(this);
  claimRunning_ = true;
  std::optional<DailyPrizeClaimResult> result;
  std::exception_ptr failure;
  try {
    auto task = prizes().claim();
    result = co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // No spin follows a failed claim, so the sequence ends here and the button can be used again.
    claimRunning_ = false;
    app().snackBar()->show(failureNotice(failure, failure_texts::kScreenAction));
    co_return;
  }
  pending_ = result;
  // Hides the card of an earlier prize for the new spin. The value is reset by hand, so the change
  // has to be announced by hand too.
  reveal_.stop();
  revealValue_ = 0.0;
  emit revealChanged();
  // The confirmation follows when the spin ends (onSpinFinished); a screen closed before
  // then takes the animation with it and sends none, so the draw expires.
  awaitingConfirm_ = true;
  spin_.start();
}

void DailyPrizeViewModel::onSpinFinished() {
  // The flag is cleared before the confirmation starts, so one claim sends at most one
  // confirmation.
  if (!awaitingConfirm_ || !pending_) return;
  awaitingConfirm_ = false;
  [[maybe_unused]] QCoro::Task<> confirming = runConfirm(pending_->rolledAt);
}

// Takes the draw's time by value, so it stays valid across the wait whatever happens to pending_.
QCoro::Task<> DailyPrizeViewModel::runConfirm(DateTime rolledAt) {
  QPointer<DailyPrizeViewModel> self(this);
  std::exception_ptr failure;
  try {
    auto task = prizes().confirm(rolledAt);
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Cleared on success and failure alike, which allows the next claim and lets onStateChanged()
  // reveal a redeemed prize again.
  claimRunning_ = false;
  if (failure) {
    app().snackBar()->show(failureNotice(failure, failure_texts::kPrizeConfirm));
    co_return;
  }
  // Reached only after a successful confirmation; after a failure the card stays at opacity 0
  // until a later state change finds the prize redeemed.
  revealForward();
}

}  // namespace korvanta::app
