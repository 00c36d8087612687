#pragma once
// The rewards earned through the account's invitations, for the referral screen.
#include <QCoroTask>
#include <QObject>
#include <vector>

#include "app/base/models/referral.h"
#include "app/sources/auth_api.h"
#include "app/state/auth_notifier.h"

namespace korvanta::app {

class ReferralRewardsNotifier : public QObject {
  Q_OBJECT

 public:
  // Both references must outlive the notifier and its tasks.
  ReferralRewardsNotifier(AuthNotifier& auth, AuthApi& api, QObject* parent = nullptr);

  const std::vector<ReferralReward>& state() const { return state_; }

  // Signed out resets to the empty list; only AuthSessionExpired is raised.
  QCoro::Task<> refresh();

 signals:
  void stateChanged();

 private:
  AuthNotifier& auth_;
  AuthApi& api_;
  std::vector<ReferralReward> state_;
  bool busy_ = false;
};

}  // namespace korvanta::app
