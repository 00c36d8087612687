#pragma once
// The client of the operator's HTTP API: sign-in and registration, profile and membership,
// the personal subscription link, inbox, daily prize and referral. Each call is one
// request; answers become model records and failures AppException subclasses carrying
// the text screens show. It keeps no state besides its HTTP client, so several calls may
// be in flight at once. The object must outlive the tasks it returns.
#include <QCoroTask>
#include <cstdint>
#include <string>
#include <vector>

#include "app/base/core/date_time.h"
#include "app/base/models/auth_session.h"
#include "app/base/models/daily_prize.h"
#include "app/base/models/inbox_message.h"
#include "app/base/models/referral.h"
#include "app/base/models/user_profile.h"
#include "app/sources/api_http_client.h"

namespace korvanta::app {

class AuthApi {
 public:
  explicit AuthApi(const std::string& baseUrl, ApiTimeouts timeouts = {});
  // Against AppConstants::effectiveApiBaseUrl().
  AuthApi();

  const QString& baseUrl() const { return http_.baseUrl(); }

  QCoro::Task<AuthSession> login(std::string username, std::string password);
  // `email` is sent only when not empty.
  QCoro::Task<AuthSession> registerAccount(std::string username, std::string password,
                                           std::string email);
  QCoro::Task<UserProfile> me(std::string token);
  QCoro::Task<> logout(std::string token);
  // The account's subscription link, trimmed.
  QCoro::Task<std::string> subscription(std::string token);
  QCoro::Task<UserProfile> membership(std::string token);
  // One page of 50; `cursor` continues after an earlier page when not empty.
  QCoro::Task<std::vector<InboxMessage>> listMessages(std::string token, std::string cursor = "");
  // 0 on any failure: the badge simply stays empty.
  QCoro::Task<int> unreadCount(std::string token);
  // Failures are ignored: the next list load shows the true state.
  QCoro::Task<> markMessageRead(std::string token, std::string id);
  // How many messages changed.
  QCoro::Task<int> markAllRead(std::string token);
  QCoro::Task<DailyPrizeState> getDailyPrizeState(std::string token);
  QCoro::Task<DailyPrizeClaimResult> claimDailyPrize(std::string token);
  QCoro::Task<DailyPrizeState> confirmDailyPrize(std::string token, DateTime rolledAt);
  QCoro::Task<ReferralSummary> getReferralSummary(std::string token);
  QCoro::Task<std::vector<ReferralReward>> getReferralRewards(std::string token);

 private:
  QCoro::Task<AuthSession> signIn(QString path, Json body);

  ApiHttpClient http_;
};

}  // namespace korvanta::app
