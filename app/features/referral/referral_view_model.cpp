/*
 * Presents the referral summary and the rewards list of two holders, and copies the code or link
 * to the clipboard. The summary figures are read through from their holder on demand, so its
 * stateChanged is simply forwarded as summaryChanged. Rewards are instead formatted into rows by
 * rebuildRewards and kept until the holder changes again. Refreshes go through awaitRefresh, which
 * logs failures so that one holder's error does not stop the other's refresh. The getters need
 * onAttached to have set the holder pointers first.
 */
#include "referral_view_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QtDebug>
#include <exception>

#include "app/composition/provider_container.h"
#include "app/state/referral_rewards_notifier.h"
#include "app/state/referral_summary_notifier.h"
#include "app_context.h"

namespace korvanta::app {

namespace {

// Darker shades of green, red and amber, readable as text on light and dark cards.
constexpr QRgb kActiveColor = 0xFF388E3C;
constexpr QRgb kRejectedColor = 0xFFD32F2F;
constexpr QRgb kPendingColor = 0xFFFF8F00;

QString text(const std::string& value) { return QString::fromStdString(value); }

// Refreshes are started without waiting; only an expired session fails them, and the
// session state deals with that.
QCoro::Task<> awaitRefresh(QCoro::Task<> task, const char* what) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    // The exception ends here, so a caller awaiting this task carries on as after a success.
    qWarning() << "[Referral]" << what << "refresh failed:" << error.what();
  }
}

}  // namespace

QString referralCodeText(const QString& referralId) {
  return referralId.isEmpty() ? QStringLiteral("—") : referralId;
}

QString referralShareLink(const QString& baseUrl, const QString& referralId) {
  if (referralId.isEmpty()) return baseUrl;
  return baseUrl + QStringLiteral("/register?ref=") + referralId;
}

// Without an id the link is just the base address, so the notice asks the user to wait instead of
// quoting it.
QString referralShareNotice(const QString& link, const QString& referralId) {
  if (referralId.isEmpty())
    return QCoreApplication::translate("referral", "请稍候，正在生成推荐链接…");
  return QCoreApplication::translate("referral", "已复制推荐链接：%1").arg(link);
}

QString referralAmountText(double usd) { return QString::number(usd, 'f', 2); }

// Cutting by grapheme keeps combined characters together, where taking one UTF-16 unit could split
// an emoji. "Ann" gives "A".
QString rewardAvatarText(const QString& inviteeName) {
  if (inviteeName.isEmpty()) return QStringLiteral("?");
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, inviteeName);
  const qsizetype end = graphemes.toNextBoundary();
  // toNextBoundary returns -1 when it finds no boundary; the whole name is used then.
  return end > 0 ? inviteeName.left(end) : inviteeName;
}

QString rewardNameText(const QString& inviteeName) {
  return inviteeName.isEmpty() ? QCoreApplication::translate("referral", "匿名用户") : inviteeName;
}

// Zero and negative hours both give the dash; 5 gives "+5 小时".
QString rewardHoursText(int hours) {
  if (hours < 1) return QStringLiteral("—");
  return QCoreApplication::translate("referral", "+%1 小时").arg(hours);
}

// The comparison is exact and case-sensitive, and any state other than these two reads as pending.
// rewardStateColor makes the same choice, so a new state has to be added to both.
QString rewardStateText(const QString& state) {
  if (state == QLatin1String("active")) return QCoreApplication::translate("referral", "已激活");
  if (state == QLatin1String("rejected")) return QCoreApplication::translate("referral", "已失效");
  return QCoreApplication::translate("referral", "待激活");
}

QColor rewardStateColor(const QString& state) {
  if (state == QLatin1String("active")) return QColor::fromRgba(kActiveColor);
  if (state == QLatin1String("rejected")) return QColor::fromRgba(kRejectedColor);
  return QColor::fromRgba(kPendingColor);
}

ReferralViewModel::ReferralViewModel(QObject* parent) : ViewModel(parent) {}

void ReferralViewModel::onAttached() {
  summary_ = &container().referral();
  rewardsHolder_ = &container().referralRewards();
  connect(summary_, &ReferralSummaryNotifier::stateChanged, this,
          &ReferralViewModel::summaryChanged);
  connect(rewardsHolder_, &ReferralRewardsNotifier::stateChanged, this,
          &ReferralViewModel::rebuildRewards);
  // Picks up rewards the holder already has. The summary needs no such step, as its getters read
  // the holder directly.
  rebuildRewards();
}

QString ReferralViewModel::referralId() const { return text(summary_->state().referralId); }
QString ReferralViewModel::referralCode() const { return referralCodeText(referralId()); }
bool ReferralViewModel::canCopyCode() const { return !summary_->state().referralId.empty(); }
int ReferralViewModel::successCount() const { return summary_->state().successCount; }
int ReferralViewModel::hoursAwarded() const { return summary_->state().hoursAwarded; }

QString ReferralViewModel::freeRiderAmount() const {
  return referralAmountText(summary_->state().freeRiderUsd);
}

// The rows are built aside and then replace the old list as a whole, so a reader of `rewards`
// never sees it half filled.
void ReferralViewModel::rebuildRewards() {
  QVariantList rows;
  for (const ReferralReward& reward : rewardsHolder_->state()) {
    // The raw name feeds both texts, as each has its own fallback: an empty name gives "?" for the
    // avatar and "匿名用户" for the name.
    const QString name = text(reward.inviteeName);
    const QString state = text(reward.state);
    rows.append(QVariantMap{
        {"avatar", rewardAvatarText(name)},
        {"name", rewardNameText(name)},
        {"date", QDateTime::fromMSecsSinceEpoch(toEpochMs(reward.createdAt))
                     .toString(QStringLiteral("yyyy-MM-dd"))},
        {"hours", rewardHoursText(reward.hoursAwarded)},
        {"stateText", rewardStateText(state)},
        {"stateColor", rewardStateColor(state)},
    });
  }
  rewards_ = std::move(rows);
  emit rewardsChanged();
}

// Waits for the event loop, and is dropped if the view model is destroyed first. Unlike refresh,
// it leaves `refreshing` alone, so the first load does not show as a pull to refresh.
void ReferralViewModel::start() {
  QTimer::singleShot(0, this, [this] {
    QCoro::Task<> summaryTask = summary_->refresh();
    // Dropping a QCoro task does not cancel it; the coroutine runs on by itself.
    [[maybe_unused]] QCoro::Task<> summary = awaitRefresh(std::move(summaryTask), "summary");
    QCoro::Task<> rewardsTask = rewardsHolder_->refresh();
    [[maybe_unused]] QCoro::Task<> rewards = awaitRefresh(std::move(rewardsTask), "rewards");
  });
}

void ReferralViewModel::refresh() {
  // Set before the coroutine starts, so `refreshing` is already true when the refreshes begin.
  refreshing_ = true;
  emit refreshingChanged();
  [[maybe_unused]] QCoro::Task<> running = runRefresh();
}

QCoro::Task<> ReferralViewModel::runRefresh() {
  QPointer<ReferralViewModel> self(this);
  // Both run at once; done when both are.
  QCoro::Task<> summaryTask = summary_->refresh();
  QCoro::Task<> summary = awaitRefresh(std::move(summaryTask), "summary");
  QCoro::Task<> rewardsTask = rewardsHolder_->refresh();
  QCoro::Task<> rewards = awaitRefresh(std::move(rewardsTask), "rewards");
  co_await std::move(summary);
  co_await std::move(rewards);
  // The view model may have been destroyed during either await; its members are off limits then.
  if (!self) co_return;
  refreshing_ = false;
  emit refreshingChanged();
}

// The id is read once, so the copied link and the notice agree.
void ReferralViewModel::shareLink() {
  const QString id = referralId();
  const QString link = referralShareLink(app().apiBaseUrl(), id);
  app().copyText(link);
  app().snackBar()->show(referralShareNotice(link, id), kShareNoticeMs);
}

void ReferralViewModel::copyCode() {
  // With no code yet the call does nothing, so the placeholder dash never reaches the clipboard.
  if (!canCopyCode()) return;
  app().copyText(referralId());
  app().snackBar()->show(tr("推荐码已复制"), kCodeNoticeMs);
}

}  // namespace korvanta::app
