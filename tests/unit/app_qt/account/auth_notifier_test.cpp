/*
 * Runs the account's sign-in, sign-out, start-up check and membership refresh against a real
 * operator process started by AccountHarness, and compares what the AuthNotifier publishes with
 * what the local store and the server hold. Storage must be seeded before auth() or restart() is
 * called, because the notifier takes its first state from the stored records. Tests that need a
 * particular stored session often sign in through the API client directly and save the result, so
 * the notifier under test meets it as it would at the next start of the app. ChangeCounter objects
 * show whether a step published anything.
 */
#include "app/state/auth_notifier.h"

#include <gtest/gtest.h>

#include <string>

#include "app/base/core/app_exception.h"
#include "tests/unit/app_qt/account/account_fixture.h"

namespace korvanta::app {
namespace {

using test_support::AccountHarness;
using test_support::await;
using test_support::classOf;
using test_support::failureOf;
using test_support::messageOf;

// One refused attempt: `registering` picks registerAccount over login, and `email` is used only in
// that case. `type` and `message` are the exception class name and text the attempt has to end
// with.
struct RefusedCase {
  const char* name;
  std::string username;
  std::string password;
  std::string email;
  bool registering;
  const char* type;
  const char* message;
};

// Local checks come first (no request is made) and the server's refusals keep their texts.
TEST(AuthNotifierSignIn, RefusalsCarryTheTextsScreensShow) {
  AccountHarness harness;
  ASSERT_TRUE(harness.server->running());
  // One character above the upper limit of 32 named in the refusal text.
  const std::string longName(33, 'a');
  // Each row breaks one rule, apart from the first, which has both name and password blank to show
  // that the name is checked first. " a " is three characters as typed and would pass the 2~32
  // limit, so its refusal shows that the length is taken after trimming. "abcdef1" has letters and
  // a digit, which leaves its length of 7 as the only reason to refuse it.
  const RefusedCase cases[] = {
      {"blank name even with an empty password", "  ", "", "", false, "GenericAppException",
       "用户名不能为空"},
      {"empty password", "demo", "", "", false, "GenericAppException", "密码不能为空"},
      {"wrong password", "demo", "wrong-password", "", false, "AuthException",
       "invalid username or password"},
      {"unknown user", "nobody", "whatever1", "", false, "AuthException",
       "invalid username or password"},
      {"33-character name", longName, "abcdefgh1", "", true, "GenericAppException",
       "用户名长度需在 2~32 之间"},
      {"one-character name after trimming", " a ", "abcdefgh1", "", true, "GenericAppException",
       "用户名长度需在 2~32 之间"},
      {"7-character password", "newuser", "abcdef1", "", true, "GenericAppException",
       "密码至少 8 位，且包含字母与数字"},
      {"name already taken", "demo", "abcdefgh1", "", true, "AuthException",
       "username already taken"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An attempt that wrongly succeeds gives a null pointer here, which classOf turns into
    // "nothing", so the row fails with a readable difference instead of a crash.
    std::exception_ptr failure =
        c.registering
            ? failureOf(harness.auth().registerAccount(c.username, c.password, c.email))
            : failureOf(harness.auth().login(c.username, c.password));
    EXPECT_EQ(classOf(failure), c.type);
    EXPECT_EQ(messageOf(failure), c.message);
    // The harness is shared by the rows, so a session left behind by one attempt would also show
    // up in the rows after it.
    EXPECT_FALSE(harness.auth().state().has_value());
    EXPECT_FALSE(harness.sessions.load().has_value());
  }
}

TEST(AuthNotifierSignIn, LoginTrimsTheNameStoresTheSessionAndRefreshesTheProfile) {
  AccountHarness harness;
  ASSERT_TRUE(harness.server->running());
  // Connected before login, so the signal for the new session is counted as well as the one for
  // the refreshed profile.
  test_support::ChangeCounter changes(harness.auth());

  await(harness.auth().login("  demo ", harness.server->demoPassword()));

  const auto& profile = harness.auth().state();
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(profile->username, "demo");
  ASSERT_TRUE(profile->token.has_value());
  EXPECT_FALSE(profile->token->empty());
  // The profile request after sign-in brought the membership.
  EXPECT_EQ(profile->tier, "platinum");
  EXPECT_TRUE(profile->isMember);
  EXPECT_GE(changes.count(), 2);  // the session first, then the refreshed profile

  const auto stored = harness.sessions.load();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->username, "demo");
  EXPECT_EQ(stored->token, *profile->token);
}

TEST(AuthNotifierSignIn, RegistrationSignsTheNewAccountIn) {
  AccountHarness harness;
  ASSERT_TRUE(harness.server->running());

  // The blanks around the name and the e-mail address have to be gone from the published profile;
  // the password has none and is sent as typed.
  await(harness.auth().registerAccount(" newuser ", "abcdefgh1", " new@korvanta.test "));

  const auto& profile = harness.auth().state();
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(profile->username, "newuser");
  EXPECT_EQ(profile->email, "new@korvanta.test");
  EXPECT_EQ(profile->tier, "none");
  // The new password works for a later sign-in.
  await(harness.auth().logout());
  // Uses the trimmed name, so this also shows that the server registered "newuser" without the
  // blanks.
  await(harness.auth().login("newuser", "abcdefgh1"));
  EXPECT_TRUE(harness.auth().state().has_value());
}

TEST(AuthNotifierSignOut, ClearsSessionAndStoredProfileAndRevokesTheToken) {
  AccountHarness harness;
  ASSERT_TRUE(harness.server->running());
  harness.signInDemo();
  // Copied before logout, which empties the state; the token is needed afterwards to ask the
  // server whether it still accepts it.
  const std::string token = harness.auth().token();
  // Makes sure a profile record exists, so that finding none after logout proves it was removed.
  harness.storage.saveUser(*harness.auth().state());

  await(harness.auth().logout());

  EXPECT_FALSE(harness.auth().state().has_value());
  EXPECT_FALSE(harness.storage.loadSessionRecord().has_value());
  EXPECT_FALSE(harness.storage.loadUser().has_value());
  EXPECT_TRUE(harness.credentials.entries.empty());
  // The server no longer accepts the token.
  EXPECT_EQ(classOf(failureOf(harness.api->me(token))), "AuthSessionExpired");
}

TEST(AuthNotifierSignOut, WorksOfflineAndStillClearsStorage) {
  AccountHarness harness({}, test_support::kShortTimeouts);
  ASSERT_TRUE(harness.server->running());
  // Signed in with the default time-outs: hashing the password may take the server longer
  // than the short ones (sanitizer builds).
  AuthApi patient(harness.server->baseUrl());
  await(harness.sessions.save(await(patient.login("demo", harness.server->demoPassword()))));
  // The session was saved past the notifier, so a new one has to be built to pick it up from
  // storage.
  harness.restart();
  ASSERT_TRUE(harness.auth().state().has_value());
  // Stopped only after the signed-in state is confirmed: logout then has a token to revoke but no
  // server to take it, and the local clearing must not depend on an answer.
  harness.server->stop();

  await(harness.auth().logout());

  EXPECT_FALSE(harness.auth().state().has_value());
  EXPECT_FALSE(harness.storage.loadSessionRecord().has_value());
}

TEST(AuthNotifierStartup, BootstrapFollowsTheStoredRecords) {
  AccountHarness harness;
  ASSERT_TRUE(harness.server->running());
  UserProfile storedProfile;
  storedProfile.username = "offline-user";  // no token

  // `session` and `profileStored` say which records are on disk at the start; an empty
  // `expectedUser` means the app has to start signed out.
  struct Case {
    const char* name;
    std::optional<AuthSession> session;
    bool profileStored;
    std::optional<std::string> expectedUser;
  };
  // The time of 5000 ms is there to be recognised again: it has to come back as the loggedInAt of
  // the profile built from this session.
  AuthSession usable{.token = "t-1", .username = "alice", .lastSeenAt = fromEpochMs(5000)};
  AuthSession nameless{.token = "t-2", .username = ""};
  // In the first row both records exist and name different users, so "alice" shows that the
  // session wins over the stored profile. The second row stores no profile, so nothing else could
  // supply a user once the nameless session is ignored.
  const Case cases[] = {
      {"usable session", usable, true, "alice"},
      {"session with an empty username is no session", nameless, false, std::nullopt},
      {"no session but a stored profile", std::nullopt, true, "offline-user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one store, so both records are removed first; otherwise the profile saved for
    // the first row would still be there in the second and sign "offline-user" in.
    harness.storage.clearSession();
    harness.storage.clearUser();
    if (c.session) harness.storage.saveSession(*c.session);
    if (c.profileStored) harness.storage.saveUser(storedProfile);
    const auto& state = harness.restart().state();
    ASSERT_EQ(state.has_value(), c.expectedUser.has_value());
    // The assertion above has already matched the expected absence, and the checks below would
    // dereference an empty optional.
    if (!state) continue;
    EXPECT_EQ(state->username, *c.expectedUser);
    if (c.session) EXPECT_EQ(state->loggedInAt, c.session->lastSeenAt);
  }
}

TEST(AuthNotifierStartup, VerificationRefreshesProfileAndSessionTime) {
  AccountHarness harness;
  ASSERT_TRUE(harness.server->running());
  harness.signInDemo();
  // Puts the session time back to one second after the epoch, so any time written by the
  // verification is clearly later.
  AuthSession stale = *harness.sessions.load();
  stale.lastSeenAt = fromEpochMs(1000);
  await(harness.sessions.save(stale));

  AuthNotifier& restarted = harness.restart();
  EXPECT_EQ(restarted.state()->tier, "none");  // built from the session only
  await(restarted.verifyOnStartup());

  EXPECT_EQ(restarted.state()->tier, "platinum");
  EXPECT_GT(toEpochMs(*harness.sessions.load()->lastSeenAt), 1000);
}

TEST(AuthNotifierStartup, ProfileWithoutTokenIsNotVerified) {
  AccountHarness harness({"--fail", "GET /auth/me=500"});
  ASSERT_TRUE(harness.server->running());
  UserProfile offline;
  offline.username = "offline-user";
  harness.storage.saveUser(offline);
  // This first call of auth() builds the notifier, so the profile has to be saved before it.
  test_support::ChangeCounter changes(harness.auth());

  await(harness.auth().verifyOnStartup());

  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(harness.auth().state()->username, "offline-user");
}

// A server that cannot be reached keeps the profile built from storage: the app starts
// offline and stays signed in.
TEST(AuthNotifierStartup, UnreachableServerKeepsTheStoredProfile) {
  // `stopServer` ends the operator after the sign-in, so the verification finds nobody listening;
  // otherwise the operator arguments cause the failure.
  struct Case {
    const char* name;
    QStringList operatorArguments;
    bool stopServer;
  };
  // The delay of 5000 ms is longer than each of the short time-outs (300, 400 and 2000 ms), so the
  // client gives up before the answer comes.
  const Case cases[] = {
      {"profile request times out", {"--delay", "GET /auth/me=5000"}, false},
      {"connection refused", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountHarness harness(c.operatorArguments, test_support::kShortTimeouts);
    ASSERT_TRUE(harness.server->running());
    // Signed in with the default time-outs; only the verification runs into the short ones.
    AuthApi patient(harness.server->baseUrl());
    const AuthSession session = await(patient.login("demo", harness.server->demoPassword()));
    await(harness.sessions.save(session));
    if (c.stopServer) harness.server->stop();

    AuthNotifier& restarted = harness.restart();
    // A copy, so that the state after the verification can be compared with it field by field.
    const std::optional<UserProfile> before = restarted.state();
    test_support::ChangeCounter changes(restarted);
    await(restarted.verifyOnStartup());

    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(restarted.state(), before);
    EXPECT_EQ(restarted.token(), session.token);
    EXPECT_TRUE(harness.sessions.load().has_value());
  }
}

TEST(AuthNotifierStartup, ExpiredTokenSignsOutAndKeepsTheStoredProfile) {
  AccountHarness harness({"--token-ttl", "1"});
  ASSERT_TRUE(harness.server->running());
  // Signs in through the API client, so no notifier exists yet and the store holds only what is
  // saved here.
  const AuthSession session = await(harness.api->login("demo", harness.server->demoPassword()));
  await(harness.sessions.save(session));
  UserProfile stored;
  stored.username = "demo";
  harness.storage.saveUser(stored);
  QTest::qWait(1500);  // let the one-second token lapse on the server

  AuthNotifier& restarted = harness.restart();
  // The token has lapsed on the server by now, but the start from storage still takes it over;
  // only the answer to the verification reveals the expiry.
  ASSERT_EQ(restarted.token(), session.token);
  await(restarted.verifyOnStartup());

  EXPECT_FALSE(restarted.state().has_value());
  EXPECT_FALSE(harness.storage.loadSessionRecord().has_value());
  // Unlike logout, which removes the stored profile too, an expiry drops only the session.
  EXPECT_TRUE(harness.storage.loadUser().has_value());
}

// A slow start-up check finds the stored token expired after the user has already signed
// up again: the answer is about a session that is gone and must not sign the new one out.
TEST(AuthNotifierStartup, ExpiryOfAReplacedSessionKeepsTheNewOne) {
  // Every profile request waits a second; tokens live three.
  AccountHarness harness({"--delay", "GET /auth/me=1000", "--token-ttl", "3"});
  ASSERT_TRUE(harness.server->running());
  const AuthSession stored = await(harness.api->login("demo", harness.server->demoPassword()));
  await(harness.sessions.save(stored));
  // Longer than the three-second life of the token, so the server will refuse the stored one.
  QTest::qWait(3200);

  AuthNotifier& restarted = harness.restart();
  ASSERT_EQ(restarted.token(), stored.token);
  // A QCoro task starts running when it is called, so the profile request with the old token is
  // already under way when the registration begins. The server holds its refusal back for a
  // second, which leaves time for the new session to replace the old one first.
  QCoro::Task<> verifying = restarted.verifyOnStartup();
  await(restarted.registerAccount("newbie", "secret-123", ""));
  // Waits for the late refusal to be handled; checking earlier could pass before it had a chance
  // to sign the new account out.
  await(std::move(verifying));

  const std::string fresh = restarted.token();
  ASSERT_FALSE(fresh.empty()) << "the new session is kept";
  EXPECT_NE(fresh, stored.token);
  EXPECT_EQ(restarted.state()->username, "newbie");
  ASSERT_TRUE(harness.sessions.load().has_value());
  EXPECT_EQ(harness.sessions.load()->token, fresh);
}

TEST(AuthNotifierMembership, RefreshKeepsTheTokenAndNeedsASession) {
  AccountHarness harness;
  ASSERT_TRUE(harness.server->running());
  // Both calls are refused while signed out, with a text that screens can show as it is.
  EXPECT_EQ(messageOf(failureOf(harness.auth().refreshMembership())), "请先登录");
  EXPECT_EQ(messageOf(failureOf(harness.auth().mySubscriptionLink())), "请先登录");

  harness.signInDemo();
  // Kept as a copy, since the refresh publishes a new profile and the token must survive that
  // replacement.
  const std::string token = harness.auth().token();
  await(harness.auth().refreshMembership());
  EXPECT_EQ(harness.auth().token(), token);
  EXPECT_EQ(harness.auth().state()->tier, "platinum");
}

}  // namespace
}  // namespace korvanta::app
