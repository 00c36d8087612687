/*
 * Runs AuthApi over HTTP against a scripted local server and checks both the requests it sends and
 * the results or exceptions it gives back. A test scripts an answer for a path, calls the
 * operation, then compares the outcome and, where it matters, the request the server recorded.
 * Failures are turned into a plain record of class, message and status, so that tables can
 * describe them. The script for a path has to be set before the call that uses it.
 */
#include "app/sources/auth_api.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/base/core/app_exception.h"
#include "app/sources/api_http_client.h"
#include "tests/unit/app_qt/api/await_task.h"
#include "tests/unit/app_qt/api/scripted_operator.h"

namespace korvanta::app {
namespace {

using test_support::await;
using test_support::failureOf;
using test_support::ScriptedAnswer;
using test_support::ScriptedOperator;

// What a failed call raised, in comparable form.
struct Raised {
  std::string type;
  std::string message;
  // Filled from an AuthException; the other kinds of failure leave it empty.
  std::optional<int> status;
};

Raised describe(std::exception_ptr failure) {
  // Rethrowing a null pointer is undefined, so a call that did not fail is reported as "nothing"
  // and shows up as a plain mismatch in the table.
  if (!failure) return {"nothing", "", std::nullopt};
  try {
    // Rethrowing is the way to get at the exception's type. Handlers are tried in order, so the
    // catch-all for std::exception has to stay last or it would hide std::invalid_argument.
    std::rethrow_exception(failure);
  } catch (const AuthException& e) {
    return {e.className(), e.message(), e.statusCode()};
  } catch (const AppException& e) {
    return {e.className(), e.message(), std::nullopt};
  } catch (const std::invalid_argument& e) {
    return {"invalid_argument", e.what(), std::nullopt};
  } catch (const std::exception& e) {
    return {"other", e.what(), std::nullopt};
  }
}

// Short time-outs so the silent-server cases end quickly.
constexpr ApiTimeouts kTestTimeouts{std::chrono::milliseconds(200),
                                    std::chrono::milliseconds(300),
                                    std::chrono::milliseconds(5000)};

class AuthApiTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running against a server that is not there.
  void SetUp() override { ASSERT_TRUE(server_.listening()); }

  // Belongs to one test, so the list of recorded requests starts empty each time.
  ScriptedOperator server_;
  // Declared after server_ because its initialiser needs the server's address.
  AuthApi api_{server_.baseUrl(), kTestTimeouts};
};

// One scripted answer to a sign-in, followed by the exception it should become.
struct SignInCase {
  const char* name;
  int status;
  const char* body;
  const char* contentType;
  const char* type;
  const char* message;  // exact, or the prefix when `prefixOnly`
  std::optional<int> statusCode;
  bool prefixOnly = false;
};

TEST_F(AuthApiTest, SignInFailuresFollowTheSharedMapping) {
  // Statuses 401, 403 and 409 keep their code in an AuthException; 429 and 400 become general
  // exceptions without one. For 429 the server's text is appended in parentheses to a fixed
  // sentence. A 200 answer still fails unless it is an object with a token and a user object.
  const SignInCase cases[] = {
      {"429 keeps the server text", 429, R"({"error":"slow down"})", "application/json",
       "GenericAppException", "请求过于频繁，请稍后再试 (slow down)", std::nullopt},
      {"401 is a rejected sign-in, not an expired session", 401,
       R"({"error":"wrong password"})", "application/json", "AuthException", "wrong password",
       401},
      {"403", 403, R"({"error":"account disabled"})", "application/json", "AuthException",
       "account disabled", 403},
      {"409", 409, R"({"error":"name taken"})", "application/json", "AuthException",
       "name taken", 409},
      {"400 with plain text gives the text", 400, "username too short", "text/plain",
       "GenericAppException", "username too short", std::nullopt},
      {"400 whose error is not text", 400, R"({"error":5})", "application/json",
       "GenericAppException", "request failed", std::nullopt},
      {"400 with JSON text that is not an object", 400, "[1,2]", "text/plain",
       "GenericAppException", "request failed", std::nullopt},
      {"500 plain text gives the client's description", 500, "database down", "text/plain",
       "NetworkException", "request failed: ", std::nullopt, true},
      {"empty token and user", 200, R"({"token":"","user":{}})", "application/json",
       "GenericAppException", "server did not return a session", std::nullopt},
      {"token without user", 200, R"({"token":"abc"})", "application/json",
       "GenericAppException", "server did not return a session", std::nullopt},
      {"user that is not an object", 200, R"({"token":"abc","user":"alice"})",
       "application/json", "GenericAppException", "server did not return a session",
       std::nullopt},
      {"answer that is not an object", 200, "welcome", "text/plain", "GenericAppException",
       "malformed auth response", std::nullopt},
  };
  for (const SignInCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripts the same path again for each row, so the next login gets this row's answer.
    server_.script("/auth/login", c.status, c.body, c.contentType);
    const Raised raised = describe(failureOf(api_.login("alice", "secret")));
    EXPECT_EQ(raised.type, c.type);
    if (c.prefixOnly) {
      EXPECT_TRUE(raised.message.starts_with(c.message)) << raised.message;
      // The text after the prefix comes from the transport layer and is not pinned; there must be
      // some.
      EXPECT_GT(raised.message.size(), std::string(c.message).size());
      // For a 500 the server's own text, here "database down", must not reach the message.
      EXPECT_EQ(raised.message.find(c.body), std::string::npos) << raised.message;
    } else {
      EXPECT_EQ(raised.message, c.message);
    }
    EXPECT_EQ(raised.status, c.statusCode);
  }
}

TEST_F(AuthApiTest, LoginPostsCredentialsAndBuildsTheSession) {
  server_.script("/auth/login", 200,
                 R"({"token":"tok-1","user":{"username":"alice","email":"a@example.com"}})");
  // Taken before the call, so it is a lower bound for the creation time.
  const auto before = DateTime::clock::now();
  const AuthSession session = await(api_.login("alice", "secret"));

  EXPECT_EQ(session.token, "tok-1");
  EXPECT_EQ(session.username, "alice");
  EXPECT_EQ(session.email, std::optional<std::string>("a@example.com"));
  // The scripted user has no role, so this is the default.
  EXPECT_EQ(session.role, "user");
  EXPECT_GE(session.createdAt, before);
  // Equality requires both times to come from a single clock reading.
  EXPECT_EQ(session.lastSeenAt, session.createdAt);

  ASSERT_EQ(server_.seen().size(), 1u);
  const auto& request = server_.seen()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.contentType, "application/json");
  // No token exists before the sign-in, so no authorization header may be sent.
  EXPECT_TRUE(request.authorization.isEmpty());
  // Compared as parsed JSON, so the order of the keys does not matter here.
  EXPECT_EQ(Json::parse(request.body.toStdString()),
            Json::parse(R"({"username":"alice","password":"secret"})"));
}

TEST_F(AuthApiTest, RegisterSendsEmailOnlyWhenGiven) {
  server_.script("/auth/register", 200, R"({"token":"t","user":{"username":"bob"}})");
  // An empty email stands for "not given": the key must be missing from the body, not sent as
  // empty text.
  await(api_.registerAccount("bob", "pw", ""));
  await(api_.registerAccount("bob", "pw", "b@example.com"));

  ASSERT_EQ(server_.seen().size(), 2u);
  // Compared as raw text, which also fixes the key order, with the email between the user name and
  // the password.
  EXPECT_EQ(server_.seen()[0].body.toStdString(), R"({"username":"bob","password":"pw"})");
  EXPECT_EQ(server_.seen()[1].body.toStdString(),
            R"({"username":"bob","email":"b@example.com","password":"pw"})");
}

// One failing call made with a token. The call is stored as a function because the operations
// differ in parameters and result type.
struct AuthorisedCase {
  const char* name;
  std::function<std::exception_ptr(AuthApi&)> call;
  const char* path;
  int status;
  const char* body;
  const char* type;
  const char* message;
  bool prefixOnly = false;
  // Last and defaulted, so most rows can omit it; a row that sets it also has to spell out
  // prefixOnly.
  std::optional<int> statusCode = std::nullopt;
};

// Wraps an operation whose sole parameter is the token. T is deduced from the member pointer, so
// operations with different results fit into one table.
template <typename T>
std::function<std::exception_ptr(AuthApi&)> calling(QCoro::Task<T> (AuthApi::*op)(std::string)) {
  return [op](AuthApi& api) { return failureOf((api.*op)("tok")); };
}

TEST_F(AuthApiTest, AuthenticatedFailuresFollowEachOperationsTable) {
  // These two operations take more than the token, so calling() cannot wrap them.
  const auto listMessages = [](AuthApi& api) { return failureOf(api.listMessages("tok")); };
  const auto confirm = [](AuthApi& api) {
    return failureOf(api.confirmDailyPrize("tok", fromEpochMs(0)));
  };
  const char* denied = R"({"error":"token revoked"})";
  // The same status means different things per operation. A 401 ends the session with the server's
  // text for subscription and membership and with a fixed text in the other session rows, while
  // logout treats it as a plain network failure. A 429 has its own message for subscription and
  // claim but falls to the general one for confirm. Rows with a 200 status check answers that
  // arrive but cannot be used.
  const AuthorisedCase cases[] = {
      {"me 401", calling(&AuthApi::me), "/auth/me", 401, denied, "AuthSessionExpired",
       "session expired"},
      {"me 500", calling(&AuthApi::me), "/auth/me", 500, "", "NetworkException",
       "me failed: ", true},
      {"logout has no 401 rule", calling(&AuthApi::logout), "/auth/logout", 401, denied,
       "NetworkException", "logout failed: ", true},
      {"subscription 401 keeps the server text", calling(&AuthApi::subscription),
       "/auth/subscription", 401, denied, "AuthSessionExpired", "token revoked"},
      {"subscription 403", calling(&AuthApi::subscription), "/auth/subscription", 403,
       R"({"error":"plan has no nodes"})", "AuthException", "plan has no nodes", false, 403},
      {"subscription 404", calling(&AuthApi::subscription), "/auth/subscription", 404, "",
       "GenericAppException", "服务器未开启订阅功能"},
      {"subscription 429", calling(&AuthApi::subscription), "/auth/subscription", 429, "",
       "GenericAppException", "请求过于频繁，请稍后再试"},
      {"subscription 503", calling(&AuthApi::subscription), "/auth/subscription", 503, "",
       "NetworkException", "获取订阅失败: ", true},
      {"subscription of white space", calling(&AuthApi::subscription), "/auth/subscription",
       200, " \n\t  ", "GenericAppException", "服务器返回了空的订阅链接"},
      {"membership 401", calling(&AuthApi::membership), "/auth/membership", 401, denied,
       "AuthSessionExpired", "token revoked"},
      {"membership 502", calling(&AuthApi::membership), "/auth/membership", 502, "",
       "NetworkException", "获取会员信息失败: ", true},
      {"membership without user", calling(&AuthApi::membership), "/auth/membership", 200,
       R"({"user":null})", "GenericAppException", "服务器未返回会员信息"},
      {"messages 401", listMessages, "/auth/messages", 401, denied, "AuthSessionExpired",
       "session expired"},
      {"messages 500", listMessages, "/auth/messages", 500, "", "NetworkException",
       "获取消息失败: ", true},
      {"a message without created_at fails the page", listMessages, "/auth/messages", 200,
       R"({"items":[{"id":"m1","created_at":"2024-01-01T00:00:00Z"},{"id":"m2"}]})",
       "invalid_argument", "InboxMessage: \"created_at\" must be a string"},
      {"read-all 401", calling(&AuthApi::markAllRead), "/auth/messages/read-all", 401, denied,
       "AuthSessionExpired", "session expired"},
      {"read-all 500", calling(&AuthApi::markAllRead), "/auth/messages/read-all", 500, "",
       "NetworkException", "全部已读失败: ", true},
      {"prize state 401", calling(&AuthApi::getDailyPrizeState), "/auth/dailyprize", 401,
       denied, "AuthSessionExpired", "session expired"},
      {"prize state 500", calling(&AuthApi::getDailyPrizeState), "/auth/dailyprize", 500, "",
       "NetworkException", "免费领会员状态加载失败: ", true},
      {"claim 429", calling(&AuthApi::claimDailyPrize), "/auth/dailyprize/claim", 429, "",
       "NetworkException", "今日已领过啦，明天再来吧"},
      {"claim 401", calling(&AuthApi::claimDailyPrize), "/auth/dailyprize/claim", 401, denied,
       "AuthSessionExpired", "session expired"},
      {"claim 500", calling(&AuthApi::claimDailyPrize), "/auth/dailyprize/claim", 500, "",
       "NetworkException", "领取失败: ", true},
      {"confirm 410", confirm, "/auth/dailyprize/confirm", 410, "", "NetworkException",
       "抽奖已超时，请重新抽取"},
      {"confirm 404", confirm, "/auth/dailyprize/confirm", 404, "", "NetworkException",
       "没有可领取的奖励"},
      {"confirm 429 is not mapped", confirm, "/auth/dailyprize/confirm", 429, "",
       "NetworkException", "确认奖励失败: ", true},
      {"referral 401", calling(&AuthApi::getReferralSummary), "/auth/referral", 401, denied,
       "AuthSessionExpired", "session expired"},
      {"referral 500", calling(&AuthApi::getReferralSummary), "/auth/referral", 500, "",
       "NetworkException", "推荐有奖信息加载失败: ", true},
      {"rewards 401", calling(&AuthApi::getReferralRewards), "/auth/referral/rewards", 401,
       denied, "AuthSessionExpired", "session expired"},
      {"rewards 500", calling(&AuthApi::getReferralRewards), "/auth/referral/rewards", 500, "",
       "NetworkException", "奖励记录加载失败: ", true},
  };
  for (const AuthorisedCase& c : cases) {
    SCOPED_TRACE(c.name);
    server_.script(c.path, c.status, c.body);
    const Raised raised = describe(c.call(api_));
    EXPECT_EQ(raised.type, c.type);
    // With prefixOnly the table gives the operation's own wording, and some transport detail must
    // follow it.
    if (c.prefixOnly) {
      EXPECT_TRUE(raised.message.starts_with(c.message)) << raised.message;
      EXPECT_GT(raised.message.size(), std::string(c.message).size());
    } else {
      EXPECT_EQ(raised.message, c.message);
    }
    EXPECT_EQ(raised.status, c.statusCode);
    // Stops before back(), which must not be called on an empty list.
    ASSERT_FALSE(server_.seen().empty());
    // Requests accumulate over the rows, so the last one belongs to the current row.
    EXPECT_EQ(server_.seen().back().authorization, "Bearer tok");
  }
}

TEST_F(AuthApiTest, SubscriptionIsTheTrimmedPlainTextBody) {
  // White space is put on both sides, including a line end, because the link is used as a URL and
  // has to come back without it.
  server_.script("/auth/subscription", 200, "  https://sub.example/abc?x=1 \r\n", "text/plain");
  EXPECT_EQ(await(api_.subscription("tok-9")), "https://sub.example/abc?x=1");
  ASSERT_EQ(server_.seen().size(), 1u);
  EXPECT_EQ(server_.seen()[0].method, "GET");
  EXPECT_EQ(server_.seen()[0].authorization, "Bearer tok-9");
  // The JSON content type is sent even though this GET has no body.
  EXPECT_EQ(server_.seen()[0].contentType, "application/json");
}

// An answer far larger than any the operator sends is cut off, not read whole.
TEST_F(AuthApiTest, AnOversizedAnswerFailsAsANetworkError) {
  // One byte above the limit is the smallest answer that has to be refused.
  server_.script("/auth/subscription", 200, QByteArray(ApiHttpClient::kMaxAnswerBytes + 1, 'x'),
                 "text/plain");
  const Raised raised = describe(failureOf(api_.subscription("tok-9")));
  EXPECT_EQ(raised.type, "NetworkException");
  EXPECT_NE(raised.message.find("answer larger than 2 MiB"), std::string::npos) << raised.message;
}

TEST_F(AuthApiTest, ProfileComesFromMeAndFromMembershipUser) {
  // The profile is the whole object here but sits under "user" in the membership answer. The
  // different tiers show which answer each call has read.
  server_.script("/auth/me", 200,
                 R"({"username":"alice","tier":"bronze","is_member":true,"days_left":3.9,
                     "expires_at":"0001-01-01T00:00:00Z"})");
  server_.script("/auth/membership", 200,
                 R"({"user":{"username":"alice","tier":"platinum",
                             "expires_at":"2030-01-02T03:04:05Z"}})");

  const UserProfile me = await(api_.me("tok"));
  EXPECT_EQ(me.tier, "bronze");
  EXPECT_TRUE(me.isMember);
  // Days left are cut, not rounded: 3.9 gives 3.
  EXPECT_EQ(me.daysLeft, 3);
  // The year-one date means that there is no expiry.
  EXPECT_EQ(me.expiresAt, std::nullopt);
  // The token is not part of the answer; it is the one passed to the call.
  EXPECT_EQ(me.token, std::optional<std::string>("tok"));

  const UserProfile member = await(api_.membership("tok"));
  EXPECT_EQ(member.tier, "platinum");
  EXPECT_EQ(member.expiresAt, parseIso8601("2030-01-02T03:04:05Z"));
}

TEST_F(AuthApiTest, MeReadsAnEmptyBodyAsAnEmptyProfile) {
  // An empty body is read like an empty object, so the call succeeds with default fields such as a
  // concurrency of 1.
  server_.script("/auth/me", 200, "");
  const UserProfile me = await(api_.me("tok"));
  EXPECT_EQ(me.username, "");
  EXPECT_EQ(me.concurrency, 1);
  EXPECT_EQ(me.token, std::optional<std::string>("tok"));
}

TEST_F(AuthApiTest, ListMessagesSendsTheCursorOnlyWhenGiven) {
  // Entries that are not objects are skipped, so one message remains of three items. An object
  // without its required fields fails the whole page instead, as the table above shows.
  server_.script("/auth/messages", 200,
                 R"({"items":[{"id":"m1","title":"Hi","created_at":"2024-03-01T08:00:00Z"},
                              "junk", 5]})");
  const auto first = await(api_.listMessages("tok"));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].id, "m1");
  // The cursor contains a space, & and =. Unless it is percent-encoded, the server would see an
  // extra parameter and a shortened cursor.
  await(api_.listMessages("tok", "c 1&x=2"));

  ASSERT_EQ(server_.seen().size(), 2u);
  const QUrlQuery& plain = server_.seen()[0].query;
  // A count of one shows that the cursor parameter is left out, not sent empty.
  EXPECT_EQ(plain.queryItems().size(), 1);
  EXPECT_EQ(plain.queryItemValue("limit"), "50");
  const QUrlQuery& paged = server_.seen()[1].query;
  EXPECT_EQ(paged.queryItemValue("limit"), "50");
  // Full decoding is asked for because the default form may leave some characters percent-encoded.
  EXPECT_EQ(paged.queryItemValue("cursor", QUrl::FullyDecoded), "c 1&x=2");
}

TEST_F(AuthApiTest, ListsWithoutItemsAreEmpty) {
  // An object without items and an empty body both give an empty list, not an error.
  server_.script("/auth/messages", 200, "{}");
  server_.script("/auth/referral/rewards", 200, "");
  EXPECT_TRUE(await(api_.listMessages("tok")).empty());
  EXPECT_TRUE(await(api_.getReferralRewards("tok")).empty());
  // The last recorded request is the rewards call, which asks for 10 entries where messages ask
  // for 50.
  EXPECT_EQ(server_.seen().back().query.queryItemValue("limit"), "10");
}

// The count falls back to 0 without an exception, so a caller cannot tell "no unread messages"
// from a failed request.
TEST_F(AuthApiTest, UnreadCountIsZeroOnEveryFailure) {
  server_.script("/auth/messages/unread-count", 200, R"({"unread":7})");
  EXPECT_EQ(await(api_.unreadCount("tok")), 7);

  const struct {
    const char* name;
    int status;
    const char* body;
  } failures[] = {{"server error", 500, R"({"unread":7})"},
                  {"expired session", 401, ""},
                  {"wrong type", 200, R"({"unread":"seven"})"},
                  {"not an object", 200, "[7]"}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    server_.script("/auth/messages/unread-count", f.status, f.body);
    EXPECT_EQ(await(api_.unreadCount("tok")), 0);
  }

  // A refused connection gives no status at all, which is a different path from the error answers
  // above.
  AuthApi offline(test_support::refusedBaseUrl(), kTestTimeouts);
  EXPECT_EQ(await(offline.unreadCount("tok")), 0);
}

TEST_F(AuthApiTest, MarkMessageReadIgnoresFailures) {
  // The failing answer shows that the error is swallowed; the recorded request shows that it was
  // really sent, with the message id in the path.
  server_.script("/auth/messages/m1/read", 500, "");
  EXPECT_NO_THROW(await(api_.markMessageRead("tok", "m1")));
  ASSERT_EQ(server_.seen().size(), 1u);
  EXPECT_EQ(server_.seen()[0].method, "POST");
  EXPECT_EQ(server_.seen()[0].path, "/auth/messages/m1/read");

  AuthApi offline(test_support::refusedBaseUrl(), kTestTimeouts);
  EXPECT_NO_THROW(await(offline.markMessageRead("tok", "m1")));
}

TEST_F(AuthApiTest, MarkAllReadReturnsTheChangedCount) {
  server_.script("/auth/messages/read-all", 200, R"({"changed":3})");
  EXPECT_EQ(await(api_.markAllRead("tok")), 3);
  // A missing count reads as 0, while a failing status would raise, as the read-all rows of the
  // table show.
  server_.script("/auth/messages/read-all", 200, "{}");
  EXPECT_EQ(await(api_.markAllRead("tok")), 0);
}

TEST_F(AuthApiTest, ConfirmSendsRolledAtAsUtcText) {
  server_.script("/auth/dailyprize/confirm", 200, R"({"phase":"redeemed","streak":2})");
  // The time is given at +08:00 and must be sent as UTC: 15:08:09 becomes 07:08:09, with all six
  // digits of the fraction kept.
  const DateTime rolledAt = *parseIso8601("2024-05-06T15:08:09.123456+08:00");
  const DailyPrizeState state = await(api_.confirmDailyPrize("tok", rolledAt));
  EXPECT_EQ(state.phase, DailyPrizePhase::redeemed);
  EXPECT_EQ(state.streak, 2);
  ASSERT_EQ(server_.seen().size(), 1u);
  EXPECT_EQ(server_.seen()[0].body.toStdString(),
            R"({"rolled_at":"2024-05-06T07:08:09.123456Z"})");
}

TEST_F(AuthApiTest, ClaimReturnsPrizeAndState) {
  // The answer has no expires_at, which gives the epoch below and does not fail the claim.
  server_.script("/auth/dailyprize/claim", 200,
                 R"({"prize":{"hours":48,"label":""},"rolled_at":"2024-05-06T07:08:09Z",
                     "state":{"phase":"rolling"}})");
  const DailyPrizeClaimResult result = await(api_.claimDailyPrize("tok"));
  EXPECT_EQ(result.prize, (Prize{48, ""}));
  EXPECT_EQ(result.rolledAt, parseIso8601("2024-05-06T07:08:09Z"));
  EXPECT_EQ(result.expiresAt, fromEpochMs(0));
  EXPECT_EQ(result.state.phase, DailyPrizePhase::rolling);
}

TEST_F(AuthApiTest, TransportFailuresBecomeNetworkExceptions) {
  AuthApi offline(test_support::refusedBaseUrl(), kTestTimeouts);
  // The same refused connection is reported with the prefix of the operation that was called, so
  // me and login differ in wording but not in class.
  const Raised refused = describe(failureOf(offline.me("tok")));
  EXPECT_EQ(refused.type, "NetworkException");
  EXPECT_TRUE(refused.message.starts_with("me failed: ")) << refused.message;
  EXPECT_NE(refused.message.find("refused"), std::string::npos) << refused.message;

  const Raised refusedLogin = describe(failureOf(offline.login("a", "b")));
  EXPECT_EQ(refusedLogin.type, "NetworkException");
  EXPECT_TRUE(refusedLogin.message.starts_with("request failed: ")) << refusedLogin.message;
}

TEST_F(AuthApiTest, SilentServerRunsIntoTheTimeouts) {
  // The server accepts these requests but does not answer, so the client's own limits have to end
  // the calls.
  server_.script("/auth/messages", ScriptedAnswer{.hang = true});
  server_.script("/auth/login", ScriptedAnswer{.hang = true});

  const Raised page = describe(failureOf(api_.listMessages("tok")));
  EXPECT_EQ(page.type, "NetworkException");
  // Without a body the connect and receive limits run together.
  EXPECT_EQ(page.message, "获取消息失败: no answer within 500 ms");

  const Raised login = describe(failureOf(api_.login("alice", "pw")));
  EXPECT_EQ(login.type, "NetworkException");
  // Login sends a body, so the wait for the answer is timed separately and the message names the
  // 300 ms limit alone.
  EXPECT_EQ(login.message, "request failed: receive timed out after 300 ms");
}

}  // namespace
}  // namespace korvanta::app
