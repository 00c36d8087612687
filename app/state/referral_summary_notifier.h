#pragma once
// The account's referral summary for the referral screen.
#include <QCoroTask>
#include <QObject>

#include "app/base/models/referral.h"
#include "app/sources/auth_api.h"
#include "app/state/auth_notifier.h"

namespace korvanta::app {

class ReferralSummaryNotifier : public QObject {
  Q_OBJECT

 public:
  // Both references must outlive the notifier and its tasks.
  ReferralSummaryNotifier(AuthNotifier& auth, AuthApi& api, QObject* parent = nullptr);

  const ReferralSummary& state() const { return state_; }

  // Signed out resets to the empty summary; only AuthSessionExpired is raised.
  QCoro::Task<> refresh();

 signals:
  void stateChanged();

 private:
  AuthNotifier& auth_;
  AuthApi& api_;
  ReferralSummary state_;
  bool busy_ = false;
};

}  // namespace korvanta::app
