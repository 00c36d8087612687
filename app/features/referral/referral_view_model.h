#pragma once
// The referral screen: the referral code and link, the referral figures and the rewards
// list, from the referral summary and rewards holders.
#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/base/models/referral.h"
#include "view_model.h"

namespace korvanta::app {

class ReferralSummaryNotifier;
class ReferralRewardsNotifier;

// The code as shown: "—" while the server has named none.
QString referralCodeText(const QString& referralId);
// The registration link carrying the code, or the bare base without one.
QString referralShareLink(const QString& baseUrl, const QString& referralId);
// The notice after the link was copied.
QString referralShareNotice(const QString& link, const QString& referralId);
// Two decimals: 3.5 -> "3.50".
QString referralAmountText(double usd);
// The first grapheme of the name (an emoji stays whole), "?" for an empty name.
QString rewardAvatarText(const QString& inviteeName);
QString rewardNameText(const QString& inviteeName);
// "—" below one hour, else "+N 小时".
QString rewardHoursText(int hours);
// The state chip's text and colour.
QString rewardStateText(const QString& state);
QColor rewardStateColor(const QString& state);

class ReferralViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString referralCode READ referralCode NOTIFY summaryChanged)
  Q_PROPERTY(bool canCopyCode READ canCopyCode NOTIFY summaryChanged)
  Q_PROPERTY(int successCount READ successCount NOTIFY summaryChanged)
  Q_PROPERTY(int hoursAwarded READ hoursAwarded NOTIFY summaryChanged)
  Q_PROPERTY(QString freeRiderAmount READ freeRiderAmount NOTIFY summaryChanged)
  // Rows: avatar, name, date, hours, stateText, stateColor.
  Q_PROPERTY(QVariantList rewards READ rewards NOTIFY rewardsChanged)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

 public:
  static constexpr int kShareNoticeMs = 3000;
  static constexpr int kCodeNoticeMs = 4000;

  explicit ReferralViewModel(QObject* parent = nullptr);

  QString referralCode() const;
  bool canCopyCode() const;
  int successCount() const;
  int hoursAwarded() const;
  QString freeRiderAmount() const;
  QVariantList rewards() const { return rewards_; }
  bool refreshing() const { return refreshing_; }

  // Refreshes both holders once the screen has been drawn.
  Q_INVOKABLE void start();
  // Pull to refresh: both holders; done when both are.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void shareLink();
  Q_INVOKABLE void copyCode();

 signals:
  void summaryChanged();
  void rewardsChanged();
  void refreshingChanged();

 private:
  void onAttached() override;
  QCoro::Task<> runRefresh();
  void rebuildRewards();
  QString referralId() const;

  ReferralSummaryNotifier* summary_ = nullptr;
  ReferralRewardsNotifier* rewardsHolder_ = nullptr;
  QVariantList rewards_;
  bool refreshing_ = false;
};

}  // namespace korvanta::app
