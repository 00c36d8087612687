#pragma once
// The main shell's account elements: the user card, the membership chip, the unread badge
// of the messages item and the renew button of the side rail.
#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "app/base/models/user_profile.h"
#include "view_model.h"

namespace korvanta::app {

// What the chip and the renew button show for a profile.
struct MembershipChip {
  QString text;
  QColor tierColor;
  bool member = false;
  bool expiringSoon = false;
};
MembershipChip membershipChipFor(const UserProfile& profile);
// The messages item's badge: empty for 0, "99+" from 100.
QString unreadBadgeText(int unread);

class MainShellViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY profileChanged)
  Q_PROPERTY(QString userName READ userName NOTIFY profileChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY profileChanged)
  Q_PROPERTY(bool isMember READ isMember NOTIFY profileChanged)
  Q_PROPERTY(QString chipText READ chipText NOTIFY profileChanged)
  Q_PROPERTY(QColor tierColor READ tierColor NOTIFY profileChanged)
  Q_PROPERTY(bool expiringSoon READ expiringSoon NOTIFY profileChanged)
  // The renew button's colour; invalid for tiers without their own colour (the theme's
  // primary is used).
  Q_PROPERTY(QColor renewColor READ renewColor NOTIFY profileChanged)
  Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadChanged)
  Q_PROPERTY(QString unreadBadge READ unreadBadge NOTIFY unreadChanged)

 public:
  explicit MainShellViewModel(QObject* parent = nullptr);

  bool signedIn() const { return profile_.has_value(); }
  QString userName() const;
  QString avatarUrl() const;
  bool isMember() const { return profile_ && profile_->isMember; }
  QString chipText() const { return chip_.text; }
  QColor tierColor() const { return chip_.tierColor; }
  bool expiringSoon() const { return chip_.expiringSoon; }
  QColor renewColor() const;
  int unreadCount() const { return unread_; }
  QString unreadBadge() const { return unreadBadgeText(unread_); }

  Q_INVOKABLE void select(int index);
  Q_INVOKABLE void openMembership();
  Q_INVOKABLE void renew();

 signals:
  void profileChanged();
  void unreadChanged();

 private:
  void onAttached() override;
  void readProfile();
  void readUnread();

  std::optional<UserProfile> profile_;
  MembershipChip chip_;
  int unread_ = 0;
};

}  // namespace korvanta::app
