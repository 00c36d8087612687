/*
 * Checks how a subscription's url becomes subscription text. A url that holds share links is
 * handed back as it stands, while an http or https address is fetched from a local server whose
 * routes the tests set up. The first test covers the decision between the two. The fixture's tests
 * then follow the fetch through success, redirects, failures and request headers, reading the
 * server's record of seen requests to prove what was or was not sent.
 */
#include "app/sources/subscription_data_source.h"

#include <gtest/gtest.h>

#include <string>

#include "app/base/core/app_exception.h"
#include "tests/unit/app_qt/api/await_task.h"
#include "tests/unit/app_qt/nodes/node_fixtures.h"

namespace korvanta::app {
namespace {

using test_support::await;
using test_support::failureOf;
using test_support::SubscriptionServer;

TEST(IsInlineSubscriptionTest, TellsShareLinksFromAddresses) {
  struct Case {
    const char* text;
    bool inlineContent;
  };
  const Case cases[] = {
      {"vless://id@host:443#a\nvmess://abc", true},
      {"  trojan://pw@h:443  \n", true},
      {"ss://YWVzOnB3@h:8388", true},
      {"http://example.com/sub", false},
      {"https://example.com/sub", false},
      {"HTTPS://example.com/sub", false},
      {"HtTp://example.com/sub", false},
      {"", false},
      {"   \n\t", false},
      {"example.com/sub", false},  // no scheme
      {"dmxlc3M6Ly9pZEBob3N0OjQ0Mw==", false},
      {"1abc://x", false},  // a scheme starts with a letter
      {"://x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isInlineSubscription(c.text), c.inlineContent);
  }
}

class SubscriptionFetchTest : public ::testing::Test {
 protected:
  std::string fetch(Subscription subscription) {
    return await(source_.fetch(std::move(subscription)));
  }
  // The message of the NetworkException the fetch fails with ("" when it succeeds or
  // fails otherwise).
  std::string failureMessage(Subscription subscription) {
    try {
      std::rethrow_exception(failureOf(source_.fetch(std::move(subscription))));
    } catch (const NetworkException& e) {
      return e.message();
    } catch (...) {
    }
    return "";
  }
  static Subscription at(std::string url) {
    Subscription s;
    s.id = "1";
    s.name = "test";
    s.url = std::move(url);
    return s;
  }

  SubscriptionServer server_;
  // Limits of two seconds at most keep the "timed out" case below from holding up the suite.
  SubscriptionDataSource source_{
      {std::chrono::milliseconds(2000), std::chrono::milliseconds(300),
       std::chrono::milliseconds(2000)}};
};

// The leading space and the trailing newline must survive, so inline text is not trimmed on its
// way out. The empty request list shows the server was not contacted.
TEST_F(SubscriptionFetchTest, InlineContentIsReturnedUnchangedWithoutARequest) {
  const std::string text = " trojan://pw@10.0.0.5:443#a\nvless://x@h:1#b \n";
  EXPECT_EQ(fetch(at(text)), text);
  EXPECT_TRUE(server_.seen().empty());
}

TEST_F(SubscriptionFetchTest, AcceptsEveryStatusFrom200To399) {
  server_.route("/final", {200, "after redirect"});
  struct Case {
    const char* name;
    SubscriptionServer::Route route;
    std::string body;
  };
  // A followed redirect yields the body of /final, not its own "moved". A 300 without a location
  // has nowhere to go, so its own body counts as the content.
  const Case cases[] = {
      {"200", {200, "vless://a"}, "vless://a"},
      {"204 empty", {204, ""}, ""},
      {"302 followed", {302, "moved", "/final"}, "after redirect"},
      {"301 followed", {301, "", "/final"}, "after redirect"},
      {"300 without location", {300, "choices"}, "choices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.route("/sub", c.route);
    EXPECT_EQ(fetch(at(server_.url("/sub"))), c.body);
  }
}

TEST_F(SubscriptionFetchTest, FailuresBecomeFetchErrors) {
  server_.route("/missing", {404, "no such subscription"});
  server_.route("/broken", {500, "oops"});
  server_.route("/slow", {200, "", {}, true});
  server_.route("/loop", {302, "", "/loop"});
  // A broken or hostile server streaming far more than any subscription holds.
  server_.route("/huge", {200, QByteArray(kMaxSubscriptionBytes + 1, 'a')});
  // Only http and https are fetched, also through a redirect.
  server_.route("/to-file", {302, "", "file:///etc/hostname"});
  const std::string refused = test_support::refusedBaseUrl();
  struct Case {
    std::string url;
    std::string mentions;  // part of the client's description
  };
  const Case cases[] = {
      {server_.url("/missing"), "Not Found"},
      {server_.url("/broken"), "Internal Server Error"},
      {server_.url("/slow"), "timed out"},
      {server_.url("/loop"), ""},
      {server_.url("/huge"), "内容超过 8 MiB"},
      {server_.url("/to-file"), ""},
      {refused + "/sub", "refused"},
      // An upper-case scheme is still an address to fetch, not inline content.
      {"HTTPS" + refused.substr(4) + "/sub", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string message = failureMessage(at(c.url));
    // rfind with start 0 can match only at the beginning, so this is a starts-with test. An empty
    // message fails it too.
    EXPECT_EQ(message.rfind("拉取订阅失败: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
    EXPECT_GT(message.size(), std::string("拉取订阅失败: ").size()) << message;
  }
}

TEST_F(SubscriptionFetchTest, SendsTheUserAgentAndAcceptHeaders) {
  server_.serve("/sub", "x");
  Subscription plain = at(server_.url("/sub"));
  // Copied before the user agent is set, so the two requests differ in that field alone and the
  // plain one shows the default.
  Subscription custom = plain;
  custom.userAgent = "ClashForWindows/0.20";
  fetch(plain);
  fetch(custom);
  // Stops the test on a wrong count, since the indexing below would run past the end. Index 0 is
  // the plain request because it was awaited first.
  ASSERT_EQ(server_.seen().size(), 2u);
  EXPECT_EQ(server_.seen()[0].userAgent, "Korvanta/1.0");
  EXPECT_EQ(server_.seen()[1].userAgent, "ClashForWindows/0.20");
  EXPECT_EQ(server_.seen()[0].accept, "*/*");
}

}  // namespace
}  // namespace korvanta::app
