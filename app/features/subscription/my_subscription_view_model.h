#pragma once
// The my-subscription sheet: the account's own subscription link with its state and
// traffic. The sheet tells the model when it is shown; answers that arrive after it was
// closed are dropped.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "app/base/models/user_profile.h"
#include "subscription_texts.h"
#include "view_model.h"

namespace korvanta::app {

class MySubscriptionViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  Q_PROPERTY(QString userName READ userName NOTIFY changed)
  Q_PROPERTY(QString bannerIcon READ bannerIcon NOTIFY changed)
  Q_PROPERTY(QString bannerColor READ bannerColor NOTIFY changed)
  Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
  Q_PROPERTY(bool hasQuota READ hasQuota NOTIFY changed)
  Q_PROPERTY(QString quotaLabel READ quotaLabel NOTIFY changed)
  Q_PROPERTY(QString quotaValue READ quotaValue NOTIFY changed)
  Q_PROPERTY(double quotaRatio READ quotaRatio NOTIFY changed)
  Q_PROPERTY(bool quotaUsedUp READ quotaUsedUp NOTIFY changed)
  Q_PROPERTY(QString quotaPercent READ quotaPercent NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString link READ link NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

 public:
  explicit MySubscriptionViewModel(QObject* parent = nullptr);

  bool shown() const { return shown_; }
  // Showing starts a load; hiding drops any answer still on its way.
  void setShown(bool shown);
  bool signedIn() const { return profile_.has_value(); }
  QString userName() const;
  QString bannerIcon() const { return banner_.icon; }
  QString bannerColor() const { return banner_.color; }
  QString bannerText() const { return banner_.text; }
  bool hasQuota() const { return profile_ && profile_->quotaBytes >= 1; }
  QString quotaLabel() const { return hasQuota() ? tr("流量") : tr("流量配额"); }
  QString quotaValue() const;
  double quotaRatio() const { return profile_ ? profile_->quotaRatio() : 0.0; }
  bool quotaUsedUp() const { return profile_ && profile_->isOverQuota(); }
  QString quotaPercent() const;
  bool loading() const { return loading_; }
  QString link() const { return link_; }
  QString errorText() const { return error_; }

  Q_INVOKABLE void load();
  Q_INVOKABLE void copy();

 signals:
  void changed();

 private:
  void onAttached() override;
  void readProfile();
  QCoro::Task<> runLoad(int generation);

  std::optional<UserProfile> profile_;
  subscription::AccountBanner banner_;
  bool shown_ = false;
  bool loading_ = true;
  QString link_;
  QString error_;
  // Counts loads and closings, so only the answer of the latest load while shown lands.
  int generation_ = 0;
};

}  // namespace korvanta::app
