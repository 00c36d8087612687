/*
 * Derives the membership screen's content from the account profile held by the auth notifier. The
 * free functions do the wording and arithmetic from their arguments alone, while the view model
 * holds just the profile copy and the route's renew value. A profile change replaces the copy and
 * emits profileChanged(), after which QML reads card() and gets a freshly computed map. Renew and
 * upgrade actions change nothing in the account; they show a hint that leads to the settings.
 */
#include "membership_view_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "app/composition/provider_container.h"
#include "app/state/auth_notifier.h"
#include "app_context.h"

namespace korvanta::app {

namespace {

constexpr QRgb kPlatinum = 0xFF5B8FC7;
constexpr QRgb kBronze = 0xFFB87A3C;
constexpr QRgb kGrey = 0xFF9E9E9E;
constexpr double kBytesPerGigabyte = 1073741824.0;

QString percentText(double ratio) {
  return QString::number(static_cast<long long>(std::llround(ratio * 100))) + "%";
}

// Divides by 1024³ and rounds to whole units, so 10737418240 bytes give "10 GB" and one and a half
// units give "2 GB". Anything below half a unit reads "0 GB".
QString gigabytesText(std::int64_t bytes) {
  return QString::number(static_cast<long long>(std::llround(static_cast<double>(bytes) /
                                                             kBytesPerGigabyte))) +
         " GB";
}

}  // namespace

QString tierDisplayName(const QString& tier) {
  if (tier == "platinum") return QCoreApplication::translate("membership", "铂金");
  if (tier == "bronze") return QCoreApplication::translate("membership", "青铜");
  return QCoreApplication::translate("membership", "免费");
}

// fromRgba() takes the alpha from the value, so the constants need their leading FF; without it
// the colour would be fully transparent.
QColor tierColor(const QString& tier) {
  if (tier == "platinum") return QColor::fromRgba(kPlatinum);
  if (tier == "bronze") return QColor::fromRgba(kBronze);
  return QColor::fromRgba(kGrey);
}

QString membershipTitle(const QString& renew) {
  if (renew.isEmpty()) return QCoreApplication::translate("membership", "会员中心");
  return QCoreApplication::translate("membership", "续费%1会员").arg(tierDisplayName(renew));
}

QString renewHintText(const QString& ownTier, const QString& target) {
  // Only a strictly higher rank counts as an upgrade. The same tier, or a lower one, gets the
  // renewal wording.
  const bool upgrade = UserProfile::tierRank(ownTier.toStdString()) <
                       UserProfile::tierRank(target.toStdString());
  const QString hint = upgrade
                           ? QCoreApplication::translate(
                                 "membership", "升级到%1：请在「设置 → 帮助」中联系运营获取兑换码")
                           : QCoreApplication::translate(
                                 "membership", "续费%1：请在「设置 → 帮助」中联系运营获取兑换码");
  return hint.arg(tierDisplayName(target));
}

MembershipCard membershipCardFor(const UserProfile& profile) {
  const QString tier = QString::fromStdString(profile.tier);
  MembershipCard card;
  card.member = profile.isMember;
  card.admin = profile.isAdmin();
  // A non-member's card is grey whatever tier the profile names, though the headline still uses
  // that tier.
  card.color = card.member ? tierColor(tier) : QColor::fromRgba(kGrey);
  card.headline = QCoreApplication::translate("membership", "%1会员").arg(tierDisplayName(tier));
  if (card.member) {
    card.validity =
        QCoreApplication::translate("membership", "有效期至 %1")
            .arg(profile.expiresAt ? QDateTime::fromMSecsSinceEpoch(toEpochMs(*profile.expiresAt))
                                         .toString(QStringLiteral("yyyy-MM-dd"))
                                   : QStringLiteral("—"));
  } else {
    card.validity = QCoreApplication::translate("membership", "尚未开通会员");
  }
  // With no days left the day fields stay at their defaults, so the view has to check showDays
  // before using them.
  card.showDays = card.member && profile.daysLeft > 0;
  if (card.showDays) {
    card.daysText = QCoreApplication::translate("membership", "剩余 %1 天").arg(profile.daysLeft);
    // The bar is scaled to one year and capped: 73 days give 0.2, while 400 days give 1.0 and
    // "100%".
    card.daysProgress = std::clamp(profile.daysLeft / 365.0, 0.0, 1.0);
    card.daysPercent = percentText(card.daysProgress);
  }
  // A quota of zero or less means no limit. Such a profile can't be exhausted, whatever it has
  // used, and its quota texts stay empty.
  card.unlimited = profile.quotaBytes < 1;
  // Reaching the quota exactly already counts as used up: 10 GB of 10 GB sets the flag.
  card.quotaExhausted = profile.quotaBytes > 0 && profile.usedBytes >= profile.quotaBytes;
  if (!card.unlimited) {
    card.quotaText = gigabytesText(profile.usedBytes) + " / " + gigabytesText(profile.quotaBytes);
    card.quotaPercent = percentText(profile.quotaRatio());
  }
  // There is room for one notice, and a disabled account takes precedence over a used-up quota.
  if (profile.status == "disabled") {
    card.notice = QCoreApplication::translate("membership", "账号已被禁用，请联系客服。");
    card.noticeIcon = QStringLiteral("block");
  } else if (card.quotaExhausted) {
    card.notice = QCoreApplication::translate("membership", "流量已用完，请升级或续费套餐。");
    card.noticeIcon = QStringLiteral("warning");
  }
  card.mainAction = card.member ? QCoreApplication::translate("membership", "续费当前等级")
                                : QCoreApplication::translate("membership", "开通会员");
  // This depends on the tier alone, so a non-member below platinum is offered the upgrade too.
  card.showUpgrade = profile.tier != "platinum";
  return card;
}

MembershipViewModel::MembershipViewModel(QObject* parent) : ViewModel(parent) {}

void MembershipViewModel::onAttached() {
  connect(&container().auth(), &AuthNotifier::stateChanged, this, [this] { readProfile(); });
  readProfile();
}

void MembershipViewModel::readProfile() {
  profile_ = container().auth().state();
  emit profileChanged();
}

void MembershipViewModel::setRenew(const QString& renew) {
  // Setting the same value again must not emit, or the title would be read again for nothing.
  if (renew == renew_) return;
  renew_ = renew;
  emit renewChanged();
}

// Signed out gives an empty map, so QML finds no keys at all. The key names are the contract with
// QML: renaming one here breaks its reader without a compile error.
QVariantMap MembershipViewModel::card() const {
  if (!profile_) return {};
  const MembershipCard c = membershipCardFor(*profile_);
  return {{"member", c.member},
          {"admin", c.admin},
          {"color", c.color},
          {"headline", c.headline},
          {"validity", c.validity},
          {"showDays", c.showDays},
          {"daysText", c.daysText},
          {"daysProgress", c.daysProgress},
          {"daysPercent", c.daysPercent},
          {"unlimited", c.unlimited},
          {"quotaText", c.quotaText},
          {"quotaPercent", c.quotaPercent},
          {"quotaExhausted", c.quotaExhausted},
          {"notice", c.notice},
          {"noticeIcon", c.noticeIcon},
          {"mainAction", c.mainAction},
          {"showUpgrade", c.showUpgrade}};
}

QVariantList MembershipViewModel::comparison() const {
  struct Row {
    const char* label;
    const char* bronze;
    const char* platinum;
  };
  // QT_TR_NOOP only marks the literals for the translation tools and leaves them as they are; the
  // tr() calls in the loop do the lookup. A new row needs both.
  static constexpr Row kRows[] = {
      {QT_TR_NOOP("流量"), QT_TR_NOOP("50 GB / 月"), QT_TR_NOOP("不限流量")},
      {QT_TR_NOOP("同时设备"), QT_TR_NOOP("1 台"), QT_TR_NOOP("5 台")},
      {QT_TR_NOOP("线路"), QT_TR_NOOP("标准线路"), QT_TR_NOOP("优先线路")},
      {QT_TR_NOOP("客服"), QT_TR_NOOP("邮件支持"), QT_TR_NOOP("专属客服")},
  };
  QVariantList rows;
  for (const Row& row : kRows)
    rows.append(QVariantMap{
        {"label", tr(row.label)}, {"bronze", tr(row.bronze)}, {"platinum", tr(row.platinum)}});
  return rows;
}

void MembershipViewModel::showHint(const QString& target) {
  if (!profile_) return;
  // Stays until the user dismisses it or follows it to the settings.
  app().snackBar()->show(renewHintText(QString::fromStdString(profile_->tier), target), 0,
                         tr("去设置"), QStringLiteral("/settings"));
}

void MembershipViewModel::renewOwnTier() {
  // The target equals the account's own tier, so the ranks tie and the hint uses the renewal
  // wording.
  if (profile_) showHint(QString::fromStdString(profile_->tier));
}

void MembershipViewModel::upgradeToPlatinum() { showHint(QStringLiteral("platinum")); }

void MembershipViewModel::refresh() { refreshMembership(); }

QCoro::Task<> MembershipViewModel::refreshMembership() {
  // The screen may be gone by the time the request finishes, so this guard is checked before the
  // object is used again. The awaited result is not read here; profile_ is replaced only in
  // readProfile().
  QPointer<MembershipViewModel> self(this);
  try {
    auto task = container().auth().refreshMembership();
    co_await std::move(task);
  } catch (...) {
    // The profile simply stays as it was.
  }
  if (!self) co_return;
  app().snackBar()->show(tr(kRefreshedNotice), 1000);
}

}  // namespace korvanta::app
