// korvanta-operator over real HTTP on 127.0.0.1: accounts and tokens, subscription links,
// inbox paging, the daily prize, referral answers, the test controls and persistence.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "app/base/core/date_time.h"
#include "app/base/core/json.h"
#include "app/base/protocols/link_encoding.h"
#include "tests/integration/support/operator_peer.h"
#include "tests/support/temp_dir.h"

namespace {

using korvanta::app::Json;
using korvanta::test_support::HttpAnswer;
using korvanta::test_support::OperatorPeer;
using korvanta::test_support::TempDir;

// Parses without exceptions: malformed text gives a discarded value, which is recorded as a test
// failure together with the body, and the calling test goes on running.
Json parsed(const HttpAnswer& answer) {
  Json value = Json::parse(answer.body, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << "not JSON: " << answer.body;
  return value;
}

// Seconds since the epoch of an ISO 8601 UTC text as the server writes it.
int64_t epochSeconds(const std::string& text) {
  // Zeroed first because strptime fills in just the fields its format names. The format ends at
  // the seconds, so a tail such as ".000Z" is left unread and fractions are dropped. timegm reads
  // the fields as UTC whatever the machine's time zone: "1970-01-02T00:00:00.000Z" gives 86400.
  std::tm parts{};
  EXPECT_NE(strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parts), nullptr) << text;
  return static_cast<int64_t>(timegm(&parts));
}

// Gives each test its own temporary directory and at most one current server. A test calls start()
// first, since signUp() and the requests go through the peer it creates.
class OperatorServerTest : public ::testing::Test {
 protected:
  // Starts a server with the given options and makes it the current peer. Without an explicit
  // --data the state file is placed in the test's directory, so accounts can't leak between tests;
  // a test names its own file when it has to start on existing state.
  OperatorPeer& start(std::vector<std::string> args = {}) {
    if (std::find(args.begin(), args.end(), "--data") == args.end())
      args.insert(args.end(), {"--data", (dir_ / "state.json").string()});
    // The new peer is constructed before the assignment destroys the old one. A test that restarts
    // on the same state file must therefore stop the old server first, and the reference from an
    // earlier start() is dangling afterwards. If construction throws, peer_ stays as it was.
    peer_ = std::make_unique<OperatorPeer>(std::move(args), dir_ / "operator.log");
    return *peer_;
  }

  // Registers `name` and returns its token.
  std::string signUp(const std::string& name, const std::string& password = "secret-1",
                     const std::string& extra = "") {
    // The body is joined as plain text with no escaping, so the arguments must not contain quotes
    // or backslashes. `extra` goes in before the closing brace and needs its own leading comma:
    // `,"referral_id":"R1"` gives {"username":"bob","password":"secret-1","referral_id":"R1"}.
    const auto answer = peer_->request(
        "POST", "/auth/register", "",
        R"({"username":")" + name + R"(","password":")" + password + "\"" + extra + "}");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return parsed(answer).value("token", "");
  }

  // Returns the path as text, ready to be passed as a command-line option. The call inside has to
  // be qualified, because this member hides the free function of the same name.
  std::string writeFile(const std::string& name, const std::string& text) {
    korvanta::test_support::writeFile(dir_ / name, text);
    return (dir_ / name).string();
  }

  // Declared before peer_, so it is destroyed after it: the server object goes first, then the
  // directory that holds its log and state file.
  TempDir dir_{"korvanta-operator-test-"};
  std::unique_ptr<OperatorPeer> peer_;
};

TEST_F(OperatorServerTest, AnnouncesAddressThenDemoAccountThatCanSignIn) {
  auto& peer = start({"--demo-password", "open-sesame"});
  const std::string out = peer.output();
  // Takes what follows the first newline. If there were no newline, npos + 1 wraps to 0 and the
  // whole output would be compared, which still fails the check below.
  const auto secondLine = out.substr(out.find('\n') + 1);
  EXPECT_EQ(secondLine.substr(0, secondLine.find('\n')), "demo account: demo / open-sesame");
  // rfind with position 0 can match just at the start, so this is a prefix test; the port after
  // the colon is left open.
  EXPECT_EQ(peer.baseUrl().rfind("http://127.0.0.1:", 0), 0u);

  const auto login = peer.request("POST", "/auth/login", "",
                                  R"({"username":"demo","password":"open-sesame"})");
  ASSERT_EQ(login.status, 200) << login.body;
  const Json session = parsed(login);
  EXPECT_EQ(session["token"].get<std::string>().size(), 64u);  // 32 random bytes in hex
  const auto membership = peer.request("GET", "/auth/membership", session["token"]);
  ASSERT_EQ(membership.status, 200);
  const Json user = parsed(membership)["user"];
  EXPECT_EQ(user["username"], "demo");
  EXPECT_EQ(user["tier"], "platinum");
  EXPECT_EQ(user["is_member"], true);
  EXPECT_EQ(user["days_left"], 30);
  EXPECT_GT(user["quota_bytes"].get<int64_t>(), user["used_bytes"].get<int64_t>());
  EXPECT_TRUE(korvanta::app::parseIso8601(user["expires_at"].get<std::string>()).has_value());
}

TEST_F(OperatorServerTest, RegisterLoginMeLogout) {
  auto& peer = start();
  const std::string token = signUp("alice", "wonderland");
  ASSERT_FALSE(token.empty());

  const Json me = parsed(peer.request("GET", "/auth/me", token));
  EXPECT_EQ(me["username"], "alice");
  EXPECT_EQ(me["is_member"], false);
  EXPECT_EQ(me["tier"], "none");
  // An account that has had no membership still carries an expiry text, one in year 1, instead of
  // null. Just the year is compared.
  EXPECT_EQ(me["expires_at"].get<std::string>().substr(0, 5), "0001-");

  const auto login = peer.request("POST", "/auth/login", "",
                                  R"({"username":"alice","password":"wonderland"})");
  ASSERT_EQ(login.status, 200);
  const std::string second = parsed(login)["token"];
  // Signing in opens a further session beside the one from registration. The logout below depends
  // on the two tokens being different, as it ends the first and expects the second to keep
  // working.
  EXPECT_NE(second, token);
  EXPECT_EQ(parsed(login)["user"]["username"], "alice");

  EXPECT_EQ(peer.request("POST", "/auth/logout", token).status, 200);
  EXPECT_EQ(peer.request("GET", "/auth/me", token).status, 401);
  EXPECT_EQ(peer.request("GET", "/auth/me", second).status, 200);  // only that session ended
}

TEST_F(OperatorServerTest, RejectedSignInsAndRegistrationsCarryStatusAndError) {
  auto& peer = start();
  // Uses the default password "secret-1". The cases below rely on it: "secret-2" is wrong for this
  // account, and the final sign-in shows that "other-pw" did not take over.
  signUp("taken");
  struct Case {
    const char* name;
    const char* path;
    std::string body;
    int status;
  };
  // Input that is malformed or breaks a rule gives 400, a name in use 409, and failed credentials
  // 401. An unknown user gets the same status as a wrong password. Each case is otherwise valid,
  // so the named defect is what causes the refusal.
  const Case cases[] = {
      {"body not JSON", "/auth/register", "not json", 400},
      {"body an array", "/auth/login", "[1,2]", 400},
      {"short username", "/auth/register", R"({"username":"ab","password":"secret-1"})", 400},
      {"odd characters", "/auth/register", R"({"username":"a b/c","password":"secret-1"})", 400},
      {"short password", "/auth/register", R"({"username":"bobby","password":"123"})", 400},
      {"username a number", "/auth/register", R"({"username":12345,"password":"secret-1"})", 400},
      {"bad email", "/auth/register",
       R"({"username":"carol","password":"secret-1","email":"nope"})", 400},
      {"name taken", "/auth/register", R"({"username":"taken","password":"other-pw"})", 409},
      {"wrong password", "/auth/login", R"({"username":"taken","password":"secret-2"})", 401},
      {"unknown user", "/auth/login", R"({"username":"ghost","password":"secret-1"})", 401},
      {"missing password", "/auth/login", R"({"username":"taken"})", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = peer.request("POST", c.path, "", c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_TRUE(parsed(answer)["error"].is_string()) << answer.body;
  }
  // The refused registration did not replace the original account.
  EXPECT_EQ(peer.request("POST", "/auth/login", "",
                         R"({"username":"taken","password":"secret-1"})").status,
            200);
}

TEST_F(OperatorServerTest, EveryAccountEndpointRefusesMissingOrUnknownTokens) {
  // A node file is supplied because the subscription endpoint answers 404 to a signed-in account
  // when there is none. With it in place, the token is the one thing left to refuse.
  auto& peer = start({"--nodes", writeFile("nodes.txt", "vless://x@h:1#n\n")});
  const std::pair<const char*, const char*> endpoints[] = {
      {"GET", "/auth/me"},
      {"POST", "/auth/logout"},
      {"GET", "/auth/membership"},
      {"GET", "/auth/subscription"},
      {"GET", "/auth/messages"},
      {"GET", "/auth/messages/unread-count"},
      {"POST", "/auth/messages/msg-1/read"},
      {"POST", "/auth/messages/read-all"},
      {"GET", "/auth/dailyprize"},
      {"POST", "/auth/dailyprize/claim"},
      {"POST", "/auth/dailyprize/confirm"},
      {"GET", "/auth/referral"},
      {"GET", "/auth/referral/rewards"},
  };
  for (const auto& [method, path] : endpoints) {
    // The elements are literals, converted to std::string on each pass so that the trace text
    // below can be joined with +.
    for (const std::string token : {"", "0123456789abcdef"}) {
      SCOPED_TRACE(std::string(method) + " " + path + " token '" + token + "'");
      const auto answer = peer.request(method, path, token);
      EXPECT_EQ(answer.status, 401);
      EXPECT_TRUE(parsed(answer)["error"].is_string());
    }
  }
}

TEST_F(OperatorServerTest, TokensExpireAfterTheirLifetime) {
  auto& peer = start({"--token-ttl", "1"});
  const std::string token = signUp("brief");
  EXPECT_EQ(peer.request("GET", "/auth/me", token).status, 200);
  // Half a second beyond the one-second lifetime, so the token has expired even if the server
  // counts in whole seconds. The request before this has to finish within that first second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto expired = peer.request("GET", "/auth/me", token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(parsed(expired)["error"], "invalid or expired token");
  // Signing in again gives a working session.
  const auto login = peer.request("POST", "/auth/login", "",
                                  R"({"username":"brief","password":"secret-1"})");
  EXPECT_EQ(peer.request("GET", "/auth/me", parsed(login)["token"]).status, 200);
}

TEST_F(OperatorServerTest, SubscriptionLinkServesTheNodeFileAsBase64) {
  const std::string links = "vless://id@203.0.113.5:443?security=tls#东京\n"
                            "trojan://pw@host.test:443#B";
  // The file adds a comment line and blank lines around the links. The decoded feed must equal
  // `links` exactly, so those lines are dropped while the order, the separating newline and the
  // non-ASCII name survive.
  auto& peer = start({"--nodes", writeFile("nodes.txt", "# official nodes\n" + links + "\n\n")});
  const std::string token = signUp("subscriber");

  const auto linkAnswer = peer.request("GET", "/auth/subscription", token);
  ASSERT_EQ(linkAnswer.status, 200);
  const auto first = linkAnswer.body.find_first_not_of(" \n");
  // Trims spaces and newlines from both ends. For "\nabc\n" the first kept index is 1 and the last
  // is 3, so the length is 3 + 1 - 1 = 3.
  const std::string link = linkAnswer.body.substr(first, linkAnswer.body.find_last_not_of(" \n") + 1 - first);
  ASSERT_EQ(link.rfind(peer.baseUrl() + "/sub/", 0), 0u) << link;

  // Sent without a token: the secret in the link is enough to fetch the feed.
  const auto feed = peer.request("GET", link);
  ASSERT_EQ(feed.status, 200);
  const auto decoded = korvanta::app::link_encoding::decodeBase64Text(feed.body);
  ASSERT_TRUE(decoded.has_value()) << feed.body;
  EXPECT_EQ(*decoded, links);

  // Each account has its own secret; a guessed one is unknown.
  const auto other = peer.request("GET", "/auth/subscription", signUp("another")).body;
  EXPECT_NE(other.find("/sub/"), std::string::npos);
  EXPECT_NE(other, linkAnswer.body);
  EXPECT_EQ(peer.request("GET", "/sub/00000000000000000000000000000000").status, 404);
}

TEST_F(OperatorServerTest, SubscriptionIsNotFoundWithoutANodeFile) {
  auto& peer = start();
  // The token is valid here, so the 404 comes from the missing node list and not from the sign-in
  // check.
  EXPECT_EQ(peer.request("GET", "/auth/subscription", signUp("nolist")).status, 404);
}

TEST_F(OperatorServerTest, InboxPagesWithCursorAndTracksReadState) {
  auto& peer = start();
  const std::string token = signUp("reader");
  EXPECT_EQ(parsed(peer.request("GET", "/auth/messages/unread-count", token))["unread"], 3);

  const Json page1 = parsed(peer.request("GET", "/auth/messages?limit=2", token));
  ASSERT_EQ(page1["items"].size(), 2u);
  // The cursor is the id of the last item handed out, and the next page starts after it. With
  // three messages and a limit of 2, the pages hold 2 and 1 items, and the second has a null
  // cursor because nothing follows.
  EXPECT_EQ(page1["next_cursor"], page1["items"][1]["id"]);
  const Json page2 = parsed(peer.request(
      "GET", "/auth/messages?limit=2&cursor=" + page1["next_cursor"].get<std::string>(), token));
  ASSERT_EQ(page2["items"].size(), 1u);
  EXPECT_TRUE(page2["next_cursor"].is_null());

  std::set<std::string> ids, severities;
  // Starts at the largest value so the first item passes. The variable is kept across both pages,
  // so the order is also checked where one page meets the next.
  int64_t previousCreated = INT64_MAX;
  for (const Json* page : {&page1, &page2})
    for (const Json& item : (*page)["items"]) {
      ids.insert(item["id"].get<std::string>());
      severities.insert(item["severity"].get<std::string>());
      const int64_t created = epochSeconds(item["created_at"]);
      EXPECT_LE(created, previousCreated) << "not newest first";
      previousCreated = created;
      EXPECT_EQ(item["read"], false);
      EXPECT_TRUE(item["read_at"].is_null());
    }
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(severities, (std::set<std::string>{"info", "warn", "critical"}));

  // An unknown cursor and a zero limit are refused as bad requests instead of giving an empty or
  // default page.
  EXPECT_EQ(peer.request("GET", "/auth/messages?cursor=msg-nope", token).status, 400);
  EXPECT_EQ(peer.request("GET", "/auth/messages?limit=0", token).status, 400);

  const std::string firstId = page1["items"][0]["id"];
  EXPECT_EQ(peer.request("POST", "/auth/messages/" + firstId + "/read", token).status, 200);
  EXPECT_EQ(peer.request("POST", "/auth/messages/msg-999999/read", token).status, 404);
  EXPECT_EQ(parsed(peer.request("GET", "/auth/messages/unread-count", token))["unread"], 2);
  const Json after = parsed(peer.request("GET", "/auth/messages", token));
  // Marking a message read does not move it: it is still first in the list, and the one after it
  // is still unread.
  EXPECT_EQ(after["items"][0]["read"], true);
  EXPECT_TRUE(after["items"][0]["read_at"].is_string());
  EXPECT_EQ(after["items"][1]["read"], false);

  // Another account's messages are not this one's to mark.
  const std::string stranger = signUp("stranger");
  EXPECT_EQ(peer.request("POST", "/auth/messages/" + firstId + "/read", stranger).status, 404);

  // `changed` counts messages that switch from unread to read. One of the three was read above, so
  // the first call changes 2 and a repeat changes 0.
  EXPECT_EQ(parsed(peer.request("POST", "/auth/messages/read-all", token))["changed"], 2);
  EXPECT_EQ(parsed(peer.request("POST", "/auth/messages/read-all", token))["changed"], 0);
  EXPECT_EQ(parsed(peer.request("GET", "/auth/messages/unread-count", token))["unread"], 0);
  EXPECT_EQ(parsed(peer.request("GET", "/auth/messages/unread-count", stranger))["unread"], 3);
}

// Follows one draw through its phases: ready, rolling once claimed, redeemed once confirmed. The
// hours are credited at confirmation, and rolled_at identifies which draw is being confirmed.
TEST_F(OperatorServerTest, DailyPrizeClaimThenConfirmRedeemsOnceADay) {
  auto& peer = start();
  const std::string token = signUp("lucky");
  const Json initial = parsed(peer.request("GET", "/auth/dailyprize", token));
  EXPECT_EQ(initial["phase"], "ready");
  EXPECT_EQ(initial["total_draws"], 0);
  EXPECT_EQ(peer.request("POST", "/auth/dailyprize/confirm", token,
                         R"({"rolled_at":"2026-01-01T00:00:00.000Z"})").status,
            404);  // nothing drawn yet

  const auto claim = peer.request("POST", "/auth/dailyprize/claim", token);
  ASSERT_EQ(claim.status, 200) << claim.body;
  const Json result = parsed(claim);
  const int64_t hours = result["prize"]["hours"];
  EXPECT_TRUE(hours == 1 || hours == 24 || hours == 72 || hours == 168) << hours;
  EXPECT_EQ(result["state"]["phase"], "rolling");
  // Without --prize-window-seconds a draw can be confirmed for 30 seconds. A second claim inside
  // that window is refused with 429.
  EXPECT_EQ(epochSeconds(result["expires_at"]) - epochSeconds(result["rolled_at"]), 30);
  EXPECT_EQ(peer.request("POST", "/auth/dailyprize/claim", token).status, 429);

  EXPECT_EQ(peer.request("POST", "/auth/dailyprize/confirm", token,
                         R"({"rolled_at":"2020-01-01T00:00:00.000Z"})").status,
            404);  // not the pending draw
  // A rolled_at of the wrong type is a bad request, unlike the well-formed but unmatched times
  // above, which give 404.
  EXPECT_EQ(peer.request("POST", "/auth/dailyprize/confirm", token, R"({"rolled_at":5})").status,
            400);

  const auto confirm = peer.request("POST", "/auth/dailyprize/confirm", token,
                                    Json{{"rolled_at", result["rolled_at"]}}.dump());
  ASSERT_EQ(confirm.status, 200) << confirm.body;
  const Json state = parsed(confirm);
  EXPECT_EQ(state["phase"], "redeemed");
  EXPECT_EQ(state["prize"], result["prize"]);
  EXPECT_EQ(state["total_draws"], 1);
  EXPECT_EQ(state["total_hours_earned"], hours);
  EXPECT_EQ(state["streak"], 1);
  EXPECT_GT(state["seconds_until_next"].get<int64_t>(), 0);
  EXPECT_TRUE(state["next_available_at"].is_string());

  const Json user = parsed(peer.request("GET", "/auth/membership", token))["user"];
  EXPECT_EQ(user["is_member"], true);
  // Days are rounded up: 1 hour gives (1 + 23) / 24 = 1, 24 gives 1, 72 gives 3 and 168 gives 7.
  // The moments already elapsed since the confirmation therefore don't cost a day.
  EXPECT_EQ(user["days_left"], (hours + 23) / 24);
  const int64_t added = epochSeconds(user["expires_at"]) - epochSeconds(state["rolled_at"]);
  // Compares the added time with the prize, within a minute. The start point is the draw and not
  // the confirmation, so the tolerance covers the requests between them.
  EXPECT_NEAR(static_cast<double>(added), static_cast<double>(hours * 3600), 60.0);

  EXPECT_EQ(peer.request("POST", "/auth/dailyprize/claim", token).status, 429);
  EXPECT_EQ(peer.request("POST", "/auth/dailyprize/confirm", token,
                         Json{{"rolled_at", result["rolled_at"]}}.dump()).status,
            404);  // already redeemed
  EXPECT_EQ(parsed(peer.request("GET", "/auth/dailyprize", token))["phase"], "redeemed");
}

TEST_F(OperatorServerTest, ConfirmAfterTheWindowIsGoneAndAllowsANewDraw) {
  auto& peer = start({"--prize-window-seconds", "1"});
  const std::string token = signUp("slowpoke");
  const Json result = parsed(peer.request("POST", "/auth/dailyprize/claim", token));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto late = peer.request("POST", "/auth/dailyprize/confirm", token,
                                 Json{{"rolled_at", result["rolled_at"]}}.dump());
  // 410 tells a draw whose window has closed from one that doesn't match, which gives 404. The
  // late draw earns no membership and does not use up the day, so the claim at the end succeeds.
  EXPECT_EQ(late.status, 410) << late.body;
  EXPECT_EQ(parsed(peer.request("GET", "/auth/dailyprize", token))["phase"], "expired");
  EXPECT_EQ(parsed(peer.request("GET", "/auth/membership", token))["user"]["is_member"], false);
  EXPECT_EQ(peer.request("POST", "/auth/dailyprize/claim", token).status, 200);
}

TEST_F(OperatorServerTest, ReferralSummaryAndRewardsFollowRegistrations) {
  auto& peer = start();
  const std::string token = signUp("inviter");
  const Json before = parsed(peer.request("GET", "/auth/referral", token));
  ASSERT_TRUE(before["referral_id"].is_string());
  EXPECT_EQ(before["username"], "inviter");
  EXPECT_EQ(before["success_count"], 0);
  EXPECT_EQ(before["hours_awarded"], 0);
  EXPECT_TRUE(before["free_rider_usd"].is_number());
  EXPECT_TRUE(parsed(peer.request("GET", "/auth/referral/rewards", token))["items"].empty());

  for (const char* invitee : {"guest-a", "guest-b"})
    signUp(invitee, "secret-1", R"(,"referral_id":")" + before["referral_id"].get<std::string>() + "\"");
  // An unknown referral id does not block the registration, since signUp expects 200, but it earns
  // the inviter nothing: two valid invitations at 24 hours each make the 48 below.
  signUp("guest-c", "secret-1", R"(,"referral_id":"Rnobody")");

  const Json after = parsed(peer.request("GET", "/auth/referral", token));
  EXPECT_EQ(after["success_count"], 2);
  EXPECT_EQ(after["hours_awarded"], 48);
  const Json rewards = parsed(peer.request("GET", "/auth/referral/rewards?limit=1", token));
  ASSERT_EQ(rewards["items"].size(), 1u);
  // Rewards come newest first, so a limit of 1 returns guest-b, who registered after guest-a.
  const Json& newest = rewards["items"][0];
  EXPECT_EQ(newest["invitee_name"], "guest-b");
  EXPECT_EQ(newest["state"], "awarded");
  EXPECT_EQ(newest["hours_awarded"], 24);
  EXPECT_TRUE(newest["invitee_id"].is_string());
  EXPECT_GT(epochSeconds(newest["created_at"]), 0);
  EXPECT_EQ(parsed(peer.request("GET", "/auth/referral/rewards", token))["items"].size(), 2u);
  EXPECT_EQ(peer.request("GET", "/auth/referral/rewards?limit=abc", token).status, 400);
  // Referral hours count as membership without a confirmation step: 48 hours, rounded up, are 2
  // days.
  EXPECT_EQ(parsed(peer.request("GET", "/auth/membership", token))["user"]["days_left"], 2);
}

TEST_F(OperatorServerTest, FailRulesReplaceTheAnswerOfTheirEndpointOnly) {
  // A rule reads "METHOD PATH=STATUS:BODY". The method may be in lower case, and a rule without a
  // body gets a default JSON error, as the third case expects.
  auto& peer = start({"--fail", R"(GET /auth/referral=503:{"error":"maintenance"})",
                      "--fail", "post /auth/login=429:slow down",
                      "--fail", "GET /auth/messages/unread-count=500"});
  const std::string token = signUp("victim");
  struct Case {
    const char* method;
    const char* path;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"GET", "/auth/referral", 503, R"({"error":"maintenance"})"},
      {"POST", "/auth/login", 429, "slow down"},
      {"GET", "/auth/messages/unread-count", 500, R"({"error":"injected failure"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // This body has no password, for which the real sign-in would answer 400. Getting 429 shows
    // that the rule takes the place of the endpoint's own checks.
    const auto answer = peer.request(c.method, c.path, token, R"({"username":"victim"})");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
  }
  // These paths extend or shorten the ones in the rules, so a rule has to match the whole path and
  // not a prefix.
  EXPECT_EQ(peer.request("GET", "/auth/referral/rewards", token).status, 200);
  EXPECT_EQ(peer.request("GET", "/auth/messages", token).status, 200);
}

TEST_F(OperatorServerTest, DelayedAnswerDoesNotHoldBackOtherRequests) {
  auto& peer = start({"--delay", "GET /auth/me=4000"});
  const std::string token = signUp("patient");
  std::atomic<bool> delayedDone{false};
  HttpAnswer delayed;
  std::thread slow([&] {
    delayed = peer.request("GET", "/auth/me", token);
    delayedDone = true;
  });
  // Gives the slow request time to reach the server, well inside its 4000 ms delay, so the next
  // request is sent while the first is still held.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto quick = peer.request("GET", "/auth/messages/unread-count", token);
  // Must be read before the join, after which the flag is true in any case. `delayed` itself is
  // not atomic and is read just after the join. No ASSERT may come earlier, because returning with
  // the thread still joinable would terminate the process.
  const bool overtaken = !delayedDone;
  slow.join();
  EXPECT_EQ(quick.status, 200);
  EXPECT_TRUE(overtaken) << "the other request waited for the delayed one";
  ASSERT_EQ(delayed.status, 200);
  EXPECT_EQ(parsed(delayed)["username"], "patient");
}

TEST_F(OperatorServerTest, StateSurvivesARestart) {
  const std::string data = (dir_ / "kept.json").string();
  start({"--data", data});
  const std::string token = signUp("keeper", "persist-me");
  const Json page = parsed(peer_->request("GET", "/auth/messages", token));
  ASSERT_EQ(peer_->request("POST", "/auth/messages/" + page["items"][0]["id"].get<std::string>() + "/read", token).status, 200);
  const Json claim = parsed(peer_->request("POST", "/auth/dailyprize/claim", token));
  // Ends the first server before the file is read and before a second one opens it.
  peer_->stop();

  // The file is JSON with the account but neither the password nor the token in clear.
  const std::string stored = korvanta::test_support::readFile(data);
  const Json state = Json::parse(stored);
  EXPECT_TRUE(state["accounts"].contains("keeper"));
  EXPECT_EQ(stored.find("persist-me"), std::string::npos);
  EXPECT_EQ(stored.find(token), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(data + ".tmp"));

  auto& again = start({"--data", data});
  // The token issued before the restart still works although the file does not contain it in
  // clear.
  EXPECT_EQ(parsed(again.request("GET", "/auth/me", token))["username"], "keeper");
  EXPECT_EQ(parsed(again.request("GET", "/auth/messages/unread-count", token))["unread"], 2);
  // The draw is still pending, with its original rolled_at, so it can be confirmed below. This
  // needs the restart to fit inside the default 30-second window.
  EXPECT_EQ(parsed(again.request("GET", "/auth/dailyprize", token))["phase"], "rolling");
  EXPECT_EQ(again.request("POST", "/auth/dailyprize/confirm", token,
                          Json{{"rolled_at", claim["rolled_at"]}}.dump()).status,
            200);
  EXPECT_EQ(again.request("POST", "/auth/login", "",
                          R"({"username":"keeper","password":"persist-me"})").status,
            200);
}

TEST_F(OperatorServerTest, RefusesToStartOnAStateFileItCannotRead) {
  // Three ways to be unreadable: not JSON at all, `accounts` of the wrong type, and a top level
  // that is not an object.
  for (const std::string text : {"{not json", R"({"accounts":[]})", "[]"}) {
    SCOPED_TRACE(text);
    const std::string data = writeFile("broken.json", text);
    // A server that doesn't come up shows as an exception from the peer's constructor, so peer_ is
    // not assigned and the next text can be tried.
    EXPECT_THROW(start({"--data", data}), std::runtime_error);
    EXPECT_EQ(korvanta::test_support::readFile(data), text);  // left as it was
  }
}

}  // namespace
