/*
 * Turns calls to the operator's API into requests, and their outcomes into records or exceptions.
 * An authenticated call usually builds its request with `authorised`, lists the statuses it words
 * itself as StatusRules and passes both to `exchange`, which sends the request and on failure lets
 * `raiseFailure` choose the exception. Login and registration share `signIn`, which has no token
 * to send and a failure translation of its own. The unread count and the marking of one message go
 * straight to the HTTP client, since they swallow their failures.
 */
#include "app/sources/auth_api.h"

#include <QCoreApplication>
#include <QUrl>
#include <functional>
#include <utility>

#include "app/base/api/api_answers.h"
#include "app/base/api/api_http_error.h"
#include "app/base/core/app_constants.h"
#include "app/base/core/app_exception.h"
#include "app/base/core/text_args.h"

namespace korvanta::app {
namespace {

// A status that an operation explains in its own words; the action throws.
struct StatusRule {
  int status;
  // Has to throw: if it returned, raiseFailure would carry on and end in its NetworkException.
  std::function<void(const ApiHttpError&)> raise;
};

// A rejected token becomes an AuthSessionExpired instead of a NetworkException, so callers can
// react to it by type; what the server said is dropped.
StatusRule sessionExpired(int status = 401) {
  return {status, [](const ApiHttpError&) { throw AuthSessionExpired("session expired"); }};
}

// The same status and type as above, but the text is taken from the error at the moment the rule
// is applied.
StatusRule sessionExpiredWithServerMessage() {
  return {401, [](const ApiHttpError& error) { throw AuthSessionExpired(serverMessage(error)); }};
}

// The text is moved into the rule's action, so it lives as long as the rule and refers to nothing
// of the caller's.
template <typename Exception>
StatusRule fixedText(int status, std::string text) {
  return {status, [text = std::move(text)](const ApiHttpError&) { throw Exception(text); }};
}

// The exception for a failed authenticated call: the first rule for the response's status,
// else a NetworkException of `networkFailure` with "%1" filled by the client's description.
[[noreturn]] void raiseFailure(const ApiHttpError& error, const std::string& networkFailure,
                               const std::vector<StatusRule>& rules) {
  // Time-outs, broken connections and oversized answers carry no status and so skip the rules. A
  // status without a rule ends in the same place: with a rule for 401 only, a 500 from `me` gives
  // "me failed: " followed by the client's description.
  if (error.status()) {
    for (const StatusRule& rule : rules)
      if (rule.status == *error.status()) rule.raise(error);
  }
  throw NetworkException(fillArgs(networkFailure, {error.description()}));
}

// Sends nothing yet, so the caller can still add a query, a body or the plain-text flag.
ApiRequest authorised(QByteArray method, QString path, const std::string& token) {
  ApiRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.token = token;
  return request;
}

// One authenticated exchange whose failures follow `rules`.
QCoro::Task<Json> exchange(ApiHttpClient& http, ApiRequest request, std::string networkFailure,
                           std::vector<StatusRule> rules) {
  // Only an ApiHttpError is translated; other exceptions pass through unchanged. The request, the
  // text and the rules are taken by value, so they stay in this coroutine's frame and are still
  // there when the failure arrives.
  try {
    co_return co_await http.send(std::move(request));
  } catch (const ApiHttpError& error) {
    raiseFailure(error, networkFailure, rules);
  }
}

}  // namespace

AuthApi::AuthApi(const std::string& baseUrl, ApiTimeouts timeouts) : http_(baseUrl, timeouts) {}

AuthApi::AuthApi() : AuthApi(AppConstants::effectiveApiBaseUrl()) {}

// The token stays unset, so the client sends no Authorization header.
QCoro::Task<AuthSession> AuthApi::signIn(QString path, Json body) {
  ApiRequest request;
  request.method = "POST";
  request.path = std::move(path);
  request.body = std::move(body);
  Json answer;
  // No StatusRules here: throwSignInFailure gets the whole error and makes its choice from that.
  try {
    answer = co_await http_.send(std::move(request));
  } catch (const ApiHttpError& error) {
    throwSignInFailure(error);
  }
  co_return api::sessionFromAnswer(answer);
}

QCoro::Task<AuthSession> AuthApi::login(std::string username, std::string password) {
  // Not a coroutine itself: the strings are moved into the body, which is handed to signIn, so the
  // returned task does not refer to this call's parameters.
  return signIn(QStringLiteral("/auth/login"),
                Json{{"username", std::move(username)}, {"password", std::move(password)}});
}

QCoro::Task<AuthSession> AuthApi::registerAccount(std::string username, std::string password,
                                                  std::string email) {
  Json body{{"username", std::move(username)}};
  if (!email.empty()) body["email"] = std::move(email);
  body["password"] = std::move(password);
  return signIn(QStringLiteral("/auth/register"), std::move(body));
}

// Rule lists are built in their own statements: g++ 12 cannot keep an initializer list
// alive across a co_await in the same expression.
QCoro::Task<UserProfile> AuthApi::me(std::string token) {
  const std::vector<StatusRule> rules{sessionExpired()};
  const Json body =
      co_await exchange(http_, authorised("GET", "/auth/me", token), "me failed: %1", rules);
  co_return UserProfile::fromApi(api::objectOrEmpty(body), token);
}

QCoro::Task<> AuthApi::logout(std::string token) {
  // With no rules even a 401 becomes a NetworkException, so a caller cannot tell by type that the
  // session had already expired.
  const std::vector<StatusRule> rules;
  co_await exchange(http_, authorised("POST", "/auth/logout", token), "logout failed: %1", rules);
}

QCoro::Task<std::string> AuthApi::subscription(std::string token) {
  ApiRequest request = authorised("GET", "/auth/subscription", token);
  // Makes the client hand back the answer as a JSON string, which the get<std::string>() below
  // needs; a decoded answer could be of another type, such as null for an empty body.
  request.plainText = true;
  // 401 and 403 carry the server's words, 404 and 429 fixed ones. The 403 is raised as an
  // AuthException with its code and not as an expired session, so callers can treat the two
  // differently.
  const std::vector<StatusRule> rules{
      sessionExpiredWithServerMessage(),
      {403, [](const ApiHttpError& error) { throw AuthException(serverMessage(error), 403); }},
      fixedText<GenericAppException>(
          404, QCoreApplication::translate("api", "服务器未开启订阅功能").toStdString()),
      fixedText<GenericAppException>(
          429, QCoreApplication::translate("api", "请求过于频繁，请稍后再试").toStdString())};
  const std::string failed = QCoreApplication::translate("api", "获取订阅失败: %1").toStdString();
  const Json body = co_await exchange(http_, std::move(request), failed, rules);
  // An answer of "  abc\n" gives "abc". One made of blanks alone is empty after trimming and fails
  // below, although its status was a 2xx.
  const QString link = QString::fromStdString(body.get<std::string>()).trimmed();
  if (link.isEmpty())
    throw GenericAppException(
        QCoreApplication::translate("api", "服务器返回了空的订阅链接").toStdString());
  co_return link.toStdString();
}

QCoro::Task<UserProfile> AuthApi::membership(std::string token) {
  // Unlike in `me`, an expired session is reported here with the server's own message.
  const std::vector<StatusRule> rules{sessionExpiredWithServerMessage()};
  const std::string failed =
      QCoreApplication::translate("api", "获取会员信息失败: %1").toStdString();
  const Json body =
      co_await exchange(http_, authorised("GET", "/auth/membership", token), failed, rules);
  co_return api::membershipFromAnswer(body, token);
}

QCoro::Task<std::vector<InboxMessage>> AuthApi::listMessages(std::string token,
                                                             std::string cursor) {
  ApiRequest request = authorised("GET", "/auth/messages", token);
  // The first page asks for "limit=50"; with the cursor "abc" the query becomes
  // "limit=50&cursor=abc".
  request.query.append({QStringLiteral("limit"), QStringLiteral("50")});
  if (!cursor.empty())
    request.query.append({QStringLiteral("cursor"), QString::fromStdString(cursor)});
  const std::vector<StatusRule> rules{sessionExpired()};
  const std::string failed = QCoreApplication::translate("api", "获取消息失败: %1").toStdString();
  const Json body = co_await exchange(http_, std::move(request), failed, rules);
  co_return api::itemsOf<InboxMessage>(body, "InboxMessages");
}

QCoro::Task<int> AuthApi::unreadCount(std::string token) {
  // Sent without `exchange`, as no failure is worded here. An expired session gives 0 too, so this
  // call cannot be used to notice one.
  try {
    const Json body =
        co_await http_.send(authorised("GET", "/auth/messages/unread-count", token));
    co_return UnreadCount::fromJson(api::objectOrEmpty(body)).unread;
  } catch (...) {
    co_return 0;
  }
}

QCoro::Task<> AuthApi::markMessageRead(std::string token, std::string id) {
  // Encoded so that an id can never step into another path.
  const QString path = QStringLiteral("/auth/messages/") +
                       QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(id))) +
                       QStringLiteral("/read");
  // The handler takes in every exception, a 401 included, so the caller cannot learn from this
  // task whether the mark was set.
  try {
    co_await http_.send(authorised("POST", path, token));
  } catch (...) {
  }
}

QCoro::Task<int> AuthApi::markAllRead(std::string token) {
  // In contrast to marking a single message, a failure is raised here, and an expired session has
  // its own type.
  const std::vector<StatusRule> rules{sessionExpired()};
  const std::string failed = QCoreApplication::translate("api", "全部已读失败: %1").toStdString();
  const Json body =
      co_await exchange(http_, authorised("POST", "/auth/messages/read-all", token), failed, rules);
  co_return api::changedCountFromAnswer(body);
}

QCoro::Task<DailyPrizeState> AuthApi::getDailyPrizeState(std::string token) {
  const std::vector<StatusRule> rules{sessionExpired()};
  const std::string failed =
      QCoreApplication::translate("api", "免费领会员状态加载失败: %1").toStdString();
  const Json body =
      co_await exchange(http_, authorised("GET", "/auth/dailyprize", token), failed, rules);
  co_return DailyPrizeState::fromJson(api::objectOrEmpty(body));
}

QCoro::Task<DailyPrizeClaimResult> AuthApi::claimDailyPrize(std::string token) {
  // What a status means depends on the call: here 429 says that today's prize has been taken,
  // while in `subscription` it stands for too many requests.
  const std::vector<StatusRule> rules{
      sessionExpired(),
      fixedText<NetworkException>(
          429, QCoreApplication::translate("api", "今日已领过啦，明天再来吧").toStdString())};
  const std::string failed = QCoreApplication::translate("api", "领取失败: %1").toStdString();
  const Json body =
      co_await exchange(http_, authorised("POST", "/auth/dailyprize/claim", token), failed, rules);
  co_return DailyPrizeClaimResult::fromJson(api::objectOrEmpty(body));
}

QCoro::Task<DailyPrizeState> AuthApi::confirmDailyPrize(std::string token, DateTime rolledAt) {
  ApiRequest request = authorised("POST", "/auth/dailyprize/confirm", token);
  request.body = Json{{"rolled_at", toIso8601Utc(rolledAt)}};
  // 410 says that the roll has timed out and must be repeated, 404 that there is no reward to
  // claim. Both are NetworkExceptions with a fixed text, the type that unlisted statuses get with
  // the general text below.
  const std::vector<StatusRule> rules{
      sessionExpired(),
      fixedText<NetworkException>(
          410, QCoreApplication::translate("api", "抽奖已超时，请重新抽取").toStdString()),
      fixedText<NetworkException>(
          404, QCoreApplication::translate("api", "没有可领取的奖励").toStdString())};
  const std::string failed = QCoreApplication::translate("api", "确认奖励失败: %1").toStdString();
  const Json body = co_await exchange(http_, std::move(request), failed, rules);
  co_return DailyPrizeState::fromJson(api::objectOrEmpty(body));
}

QCoro::Task<ReferralSummary> AuthApi::getReferralSummary(std::string token) {
  // A status other than 401 ends in the general text, with the client's description in place of
  // %1.
  const std::vector<StatusRule> rules{sessionExpired()};
  const std::string failed =
      QCoreApplication::translate("api", "推荐有奖信息加载失败: %1").toStdString();
  const Json body =
      co_await exchange(http_, authorised("GET", "/auth/referral", token), failed, rules);
  co_return ReferralSummary::fromJson(api::objectOrEmpty(body));
}

QCoro::Task<std::vector<ReferralReward>> AuthApi::getReferralRewards(std::string token) {
  ApiRequest request = authorised("GET", "/auth/referral/rewards", token);
  // Asks for ten entries at most; unlike the inbox, this call takes no cursor to go on from.
  request.query.append({QStringLiteral("limit"), QStringLiteral("10")});
  const std::vector<StatusRule> rules{sessionExpired()};
  const std::string failed =
      QCoreApplication::translate("api", "奖励记录加载失败: %1").toStdString();
  const Json body = co_await exchange(http_, std::move(request), failed, rules);
  co_return api::itemsOf<ReferralReward>(body, "ReferralRewards");
}

}  // namespace korvanta::app
