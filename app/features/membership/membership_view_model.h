#pragma once
// The membership screen: the signed-in account's tier, validity, days and quota, the
// notices, the renew and upgrade hints and the fixed comparison of the paid tiers.
#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "app/base/models/user_profile.h"
#include "view_model.h"

namespace korvanta::app {

// "铂金", "青铜", else "免费".
QString tierDisplayName(const QString& tier);
// The tier's own colour; grey for tiers without one.
QColor tierColor(const QString& tier);
// "会员中心", or for a renew target "续费" + its name + "会员".
QString membershipTitle(const QString& renew);
// What a renew or upgrade button says for `target`, seen from the account's own tier.
QString renewHintText(const QString& ownTier, const QString& target);

// Everything the status card, the notice and the action bar show for one profile.
struct MembershipCard {
  bool member = false;
  bool admin = false;
  QColor color;
  QString headline;        // tier name + "会员"
  QString validity;        // "有效期至 2025-03-09", "有效期至 —" or "尚未开通会员"
  bool showDays = false;
  QString daysText;        // "剩余 73 天"
  double daysProgress = 0; // daysLeft / 365 in 0..1
  QString daysPercent;     // "20%"
  bool unlimited = false;
  QString quotaText;       // "10 GB / 10 GB"
  QString quotaPercent;    // "100%"
  bool quotaExhausted = false;
  QString notice;          // empty when nothing needs saying
  QString noticeIcon;      // "block" or "warning"
  QString mainAction;      // "续费当前等级" or "开通会员"
  bool showUpgrade = false;
};
MembershipCard membershipCardFor(const UserProfile& profile);

class MembershipViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The route's "renew" parameter, a tier name; empty for the plain screen.
  Q_PROPERTY(QString renew READ renew WRITE setRenew NOTIFY renewChanged)
  Q_PROPERTY(QString title READ title NOTIFY renewChanged)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY profileChanged)
  // The MembershipCard's fields by name, colour included.
  Q_PROPERTY(QVariantMap card READ card NOTIFY profileChanged)
  // Rows {label, bronze, platinum}.
  Q_PROPERTY(QVariantList comparison READ comparison CONSTANT)
  Q_PROPERTY(QColor bronzeColor READ bronzeColor CONSTANT)
  Q_PROPERTY(QColor platinumColor READ platinumColor CONSTANT)

 public:
  static constexpr const char* kRefreshedNotice = QT_TR_NOOP("已刷新");

  explicit MembershipViewModel(QObject* parent = nullptr);

  QString renew() const { return renew_; }
  void setRenew(const QString& renew);
  QString title() const { return membershipTitle(renew_); }
  bool signedIn() const { return profile_.has_value(); }
  QVariantMap card() const;
  QVariantList comparison() const;
  QColor bronzeColor() const { return tierColor("bronze"); }
  QColor platinumColor() const { return tierColor("platinum"); }

  // The main button: the hint for the account's own tier.
  Q_INVOKABLE void renewOwnTier();
  Q_INVOKABLE void upgradeToPlatinum();
  // Fetches the membership again; failures leave the profile as it was.
  Q_INVOKABLE void refresh();

 signals:
  void renewChanged();
  void profileChanged();

 private:
  void onAttached() override;
  void readProfile();
  void showHint(const QString& target);
  QCoro::Task<> refreshMembership();

  std::optional<UserProfile> profile_;
  QString renew_;
};

}  // namespace korvanta::app
