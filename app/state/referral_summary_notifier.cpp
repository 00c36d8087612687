/*
 * Refreshing leaves the flow to guardedRefresh and supplies its parts: busy flag, current token,
 * empty summary, fetch, and a store step that replaces the summary before it emits stateChanged.
 */
#include "app/state/referral_summary_notifier.h"

#include <utility>

#include "app/state/guarded_refresh.h"

namespace korvanta::app {

ReferralSummaryNotifier::ReferralSummaryNotifier(AuthNotifier& auth, AuthApi& api,
                                                 QObject* parent)
    : QObject(parent), auth_(auth), api_(api) {}

QCoro::Task<> ReferralSummaryNotifier::refresh() {
  return guardedRefresh(
      busy_, auth_.token(), ReferralSummary{},
      [this](std::string token) { return api_.getReferralSummary(std::move(token)); },
      [this](ReferralSummary summary) {
        state_ = std::move(summary);
        emit stateChanged();
      });
}

}  // namespace korvanta::app
