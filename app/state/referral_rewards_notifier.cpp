/*
 * Refreshing gives guardedRefresh the busy flag, the token read at the call, an empty list, the
 * fetch and the store step, which replaces the whole list before it emits stateChanged.
 */
#include "app/state/referral_rewards_notifier.h"

#include <utility>

#include "app/state/guarded_refresh.h"

namespace korvanta::app {

ReferralRewardsNotifier::ReferralRewardsNotifier(AuthNotifier& auth, AuthApi& api,
                                                 QObject* parent)
    : QObject(parent), auth_(auth), api_(api) {}

QCoro::Task<> ReferralRewardsNotifier::refresh() {
  return guardedRefresh(
      busy_, auth_.token(), std::vector<ReferralReward>{},
      [this](std::string token) { return api_.getReferralRewards(std::move(token)); },
      [this](std::vector<ReferralReward> rewards) {
        state_ = std::move(rewards);
        emit stateChanged();
      });
}

}  // namespace korvanta::app
