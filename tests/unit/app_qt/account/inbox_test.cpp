/*
 * Checks the unread badge and the message list against a real operator process. The list holder is
 * given the badge holder, so marking messages read in the list also moves the badge; both take the
 * session from the AuthNotifier and ask the server through the same API client. Larger inboxes are
 * written into the operator's state file, which has to happen before auth() is first used.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/base/core/app_exception.h"
#include "app/state/messages_list_notifier.h"
#include "app/state/unread_count_notifier.h"
#include "tests/unit/app_qt/account/account_fixture.h"

namespace korvanta::app {
namespace {

using namespace std::chrono_literals;
using test_support::AccountHarness;
using test_support::await;
using test_support::classOf;
using test_support::messageOf;

// The demo account's inbox holds five unread messages.
constexpr int kDemoMessages = 5;

// Adds `extra` older unread messages to the demo account's inbox.
void addOlderMessages(AccountHarness& harness, int extra) {
  // reseedOperator replaces the API client, and a notifier built earlier would keep a reference to
  // the old one; call this before anything uses harness.auth().
  harness.reseedOperator([extra](Json& state) {
    Json& inbox = state["accounts"]["demo"]["messages"];
    // The creation times fall by one millisecond per message, so "old-0" is the newest of the
    // added ones and the highest number is the oldest in the inbox.
    for (int i = 0; i < extra; ++i)
      inbox.push_back(Json{{"id", "old-" + std::to_string(i)},
                           {"title", "旧消息 " + std::to_string(i)},
                           {"body", "正文"},
                           {"severity", "info"},
                           {"author_name", "Korvanta 运营"},
                           {"created_at_ms", 1'000'000 - i},
                           {"read", false},
                           {"read_at_ms", 0}});
  });
}

// Polls the server until the badge shows `expected` (a mark-read is sent without waiting).
bool badgeSettlesAt(UnreadCountNotifier& unread, int expected) {
  // Looks at the current count first and asks the server only when it differs. Returns false if
  // the count is not reached before qWaitFor gives up.
  return QTest::qWaitFor([&] {
    if (unread.state() == expected) return true;
    await(unread.refresh());
    return unread.state() == expected;
  });
}

// The holders are made on first use, so a test can reseed the operator beforehand. They refer to
// each other and to the harness, and the member order matters: destruction runs backwards, list
// first, then badge, then harness.
class InboxTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(harness_.server->running()); }

  // `interval` counts only for the call that creates the holder; later calls return the existing
  // one whatever they pass.
  UnreadCountNotifier& unread(std::chrono::milliseconds interval = 1h) {
    if (!unread_)
      unread_ = std::make_unique<UnreadCountNotifier>(harness_.auth(), *harness_.api, interval);
    return *unread_;
  }
  // Creates the badge as well if there is none yet, with the interval of one hour, so its timer
  // does not interfere with the test.
  MessagesListNotifier& messages() {
    if (!messages_)
      messages_ = std::make_unique<MessagesListNotifier>(harness_.auth(), *harness_.api, unread());
    return *messages_;
  }

  AccountHarness harness_;
  std::unique_ptr<UnreadCountNotifier> unread_;
  std::unique_ptr<MessagesListNotifier> messages_;
};

TEST_F(InboxTest, PollingStartsWithAnImmediatePollAndStops) {
  // An hour-long interval: only the immediate poll can bring the count.
  UnreadCountNotifier& badge = unread(1h);
  // Signed in before polling starts, because a poll without a session would show 0 and the next
  // one is an hour away.
  harness_.signInDemo();
  badge.startPolling();
  EXPECT_TRUE(badge.isPolling());
  EXPECT_TRUE(QTest::qWaitFor([&] { return badge.state() == kDemoMessages; }));

  badge.stopPolling();
  EXPECT_FALSE(badge.isPolling());
  EXPECT_EQ(badge.state(), kDemoMessages);  // stopping keeps the count

  // Signed out, a poll shows 0 without asking.
  await(harness_.auth().logout());
  await(badge.refresh());
  EXPECT_EQ(badge.state(), 0);
}

TEST_F(InboxTest, TimerPollsAgainAndANetworkFailureShowsZero) {
  UnreadCountNotifier& badge = unread(50ms);
  harness_.signInDemo();
  badge.startPolling();
  ASSERT_TRUE(QTest::qWaitFor([&] { return badge.state() == kDemoMessages; }));

  // Changed behind the holder's back: only a later timer poll can notice.
  await(harness_.api->markAllRead(harness_.auth().token()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return badge.state() == 0; }));
  badge.stopPolling();

  // Without the reset, unread(1h) would hand back the holder with the 50 ms interval. The `badge`
  // reference is dead from here on.
  unread_.reset();
  UnreadCountNotifier& fresh = unread(1h);
  fresh.startPolling();
  harness_.server->stop();
  await(fresh.refresh());
  EXPECT_EQ(fresh.state(), 0);
}

TEST_F(InboxTest, PagingFollowsTheCursorUntilAShortPage) {
  // `total` is the size of the inbox, `secondPage` the number of messages left for the second page
  // when the first takes 50.
  struct Case {
    int total;
    std::size_t secondPage;
  };
  // With 50 messages the first page is full and gives no hint that it was the last, so the end is
  // found by an empty second page; with 55 the second page has 5 and is short.
  for (const Case c : {Case{50, 0}, Case{55, 5}}) {
    SCOPED_TRACE(c.total);
    // A separate operator for each size, as the inbox has to be seeded before the notifier exists.
    AccountHarness harness;
    // Adds 45 or 50 to the five demo messages, so the oldest ids are "old-44" and "old-49".
    addOlderMessages(harness, c.total - kDemoMessages);
    UnreadCountNotifier badge(harness.auth(), *harness.api, 1h);
    MessagesListNotifier list(harness.auth(), *harness.api, badge);
    harness.signInDemo();

    await(list.refresh());
    ASSERT_EQ(list.state().items.size(), 50u);
    EXPECT_FALSE(list.state().reachedEnd);
    EXPECT_FALSE(list.state().loading);

    await(list.loadMore());
    EXPECT_EQ(list.state().items.size(), 50u + c.secondPage);
    EXPECT_TRUE(list.state().reachedEnd);
    // The pages join without a gap or a repeat: newest first, the oldest last.
    EXPECT_EQ(list.state().items.back().id, "old-" + std::to_string(c.total - kDemoMessages - 1));

    test_support::ChangeCounter changes(list);
    await(list.loadMore());  // at the end: nothing to do
    EXPECT_EQ(changes.count(), 0);
  }
}

TEST_F(InboxTest, LoadMoreWhileARefreshRunsDoesNothing) {
  // Makes 55 messages, so a second page of 5 exists and a loadMore that wrongly ran would change
  // the item count.
  addOlderMessages(harness_, 50);
  harness_.signInDemo();
  await(messages().refresh());
  ASSERT_EQ(messages().state().items.size(), 50u);

  // The task runs up to its first wait before returning, so `loading` is already set when loadMore
  // is called.
  QCoro::Task<> running = messages().refresh();
  ASSERT_TRUE(messages().state().loading);
  await(messages().loadMore());
  await(std::move(running));

  EXPECT_EQ(messages().state().items.size(), 50u);
  EXPECT_FALSE(messages().state().reachedEnd);
}

TEST_F(InboxTest, LoadFailuresAreKeptAsTheErrorAndKeepTheItems) {
  EXPECT_TRUE(messages().state().items.empty());
  await(messages().refresh());  // signed out
  EXPECT_EQ(classOf(messages().state().error), "AuthSessionExpired");
  EXPECT_EQ(messages().state().errorMessage(), "not signed in");
  EXPECT_FALSE(messages().state().loading);

  harness_.signInDemo();
  await(messages().refresh());
  EXPECT_FALSE(messages().state().error);
  ASSERT_EQ(messages().state().items.size(), static_cast<std::size_t>(kDemoMessages));

  // Stopped with five items on show, so the failed refresh has something to lose.
  harness_.server->stop();
  await(messages().refresh());
  EXPECT_EQ(classOf(messages().state().error), "NetworkException");
  EXPECT_EQ(messages().state().items.size(), static_cast<std::size_t>(kDemoMessages));
  EXPECT_TRUE(harness_.auth().state().has_value());  // a failed load never signs out
}

TEST_F(InboxTest, MarkReadUpdatesTheItemAndTheBadge) {
  harness_.signInDemo();
  await(unread().refresh());
  await(messages().refresh());
  ASSERT_EQ(unread().state(), kDemoMessages);
  // A copy of the id, because marking the message read changes the list it comes from.
  const std::string first = messages().state().items.front().id;

  await(messages().markRead(first));
  EXPECT_TRUE(messages().state().items.front().read);
  EXPECT_TRUE(messages().state().items.front().readAt.has_value());
  EXPECT_TRUE(badgeSettlesAt(unread(), kDemoMessages - 1));

  // Already read, or unknown: nothing is published or sent.
  test_support::ChangeCounter changes(messages());
  await(messages().markRead(first));
  await(messages().markRead("no-such-message"));
  EXPECT_EQ(changes.count(), 0);
  // Asks the server again: the count has to be 4 still, after the repeated and the unknown id.
  await(unread().refresh());
  EXPECT_EQ(unread().state(), kDemoMessages - 1);
}

TEST_F(InboxTest, MarkAllReadClearsListAndBadgeOnceOnly) {
  EXPECT_EQ(await(messages().markAllRead()), 0);  // signed out

  harness_.signInDemo();
  await(unread().refresh());
  await(messages().refresh());

  // The result is the number of messages that were newly marked, which is why the second call
  // below gives 0.
  EXPECT_EQ(await(messages().markAllRead()), kDemoMessages);
  for (const InboxMessage& message : messages().state().items) EXPECT_TRUE(message.read);
  // Checked without a refresh: the badge has to be at 0 as soon as the call is finished, whereas
  // after a single markRead the test polls for the new count.
  EXPECT_EQ(unread().state(), 0);

  test_support::ChangeCounter changes(messages());
  EXPECT_EQ(await(messages().markAllRead()), 0);
  EXPECT_EQ(changes.count(), 0);
}

}  // namespace
}  // namespace korvanta::app
