/*
 * Keeps a copy of the signed-in profile and of the unread count, and derives from them the texts,
 * colours and flags that QML binds to. onAttached() subscribes to the auth and unread notifiers; a
 * change runs readProfile() or readUnread(), which refreshes the copy and then emits the matching
 * signal, so the getters read cached values rather than the notifiers. User actions run the other
 * way and hand routes to the app's router.
 */
#include "main_shell_view_model.h"

#include <QCoreApplication>

#include "app/composition/provider_container.h"
#include "app/state/auth_notifier.h"
#include "app/state/unread_count_notifier.h"
#include "app_context.h"

namespace korvanta::app {

namespace {
// QRgb is laid out as 0xAARRGGBB; the leading FF keeps these colours opaque through fromRgba().
constexpr QRgb kPlatinum = 0xFF5B8FC7;
constexpr QRgb kBronze = 0xFFB87A3C;
constexpr QRgb kOtherTier = 0xFF9AA3B5;
}  // namespace

MembershipChip membershipChipFor(const UserProfile& profile) {
  MembershipChip chip;
  chip.member = profile.isMember;
  chip.tierColor = QColor::fromRgba(profile.tier == "platinum" ? kPlatinum
                                    : profile.tier == "bronze" ? kBronze
                                                               : kOtherTier);
  // Both ends count: a member with 7 days left gets the flag, one with 8, 0 or a negative number
  // does not.
  chip.expiringSoon = profile.isMember && profile.daysLeft >= 1 && profile.daysLeft <= 7;
  if (profile.isMember) {
    const QString name = profile.tier == "platinum" ? QCoreApplication::translate("shell", "铂金")
                         : profile.tier == "bronze" ? QCoreApplication::translate("shell", "青铜")
                                                    : QCoreApplication::translate("shell", "会员");
    chip.text =
        QCoreApplication::translate("shell", "%1 · 剩 %2 天").arg(name).arg(profile.daysLeft);
  } else {
    chip.text = QCoreApplication::translate("shell", "开通会员");
  }
  return chip;
}

QString unreadBadgeText(int unread) {
  if (unread <= 0) return {};
  return unread >= 100 ? QString("99+") : QString::number(unread);
}

MainShellViewModel::MainShellViewModel(QObject* parent) : ViewModel(parent) {}

void MainShellViewModel::onAttached() {
  connect(&container().auth(), &AuthNotifier::stateChanged, this, [this] { readProfile(); });
  connect(&container().unreadCount(), &UnreadCountNotifier::stateChanged, this,
          [this] { readUnread(); });
  // The connections deliver only later changes, so the current states are read once by hand.
  readProfile();
  readUnread();
}

void MainShellViewModel::readProfile() {
  profile_ = container().auth().state();
  // The chip is rebuilt before the signal goes out, so a binding never combines a new profile with
  // the old chip. Signed out, it is the default chip: empty text and an invalid colour.
  chip_ = profile_ ? membershipChipFor(*profile_) : MembershipChip{};
  emit profileChanged();
}

void MainShellViewModel::readUnread() {
  unread_ = container().unreadCount().state();
  emit unreadChanged();
}

QString MainShellViewModel::userName() const {
  return profile_ ? QString::fromStdString(profile_->username) : tr("游客");
}

QString MainShellViewModel::avatarUrl() const {
  return profile_ && profile_->avatarUrl ? QString::fromStdString(*profile_->avatarUrl)
                                         : QString();
}

QColor MainShellViewModel::renewColor() const {
  // Mirrors the tiers that have their own colour in membershipChipFor(); a tier added there must
  // be added here too.
  if (!profile_ || (profile_->tier != "platinum" && profile_->tier != "bronze")) return {};
  return chip_.tierColor;
}

void MainShellViewModel::select(int index) {
  auto* router = app().router();
  router->go(router->navLocation(index));
}

void MainShellViewModel::openMembership() {
  app().router()->push("/membership");
}

void MainShellViewModel::renew() {
  if (!profile_) return;
  app().router()->push("/membership?renew=" +
                                         QString::fromStdString(profile_->tier));
}

}  // namespace korvanta::app
