/*
 * Exercises the state object that shows the stored subscriptions to the rest of the app. Changes
 * go through the notifier's awaited calls into storage, after which its state is read again and
 * stateChanged is emitted. The tests compare that state with storage and count the emissions, so a
 * refused change must leave both the state and the count untouched.
 */
#include "app/state/subscription_list_notifier.h"

#include <gtest/gtest.h>

#include <string>

#include "app/base/core/app_exception.h"
#include "tests/unit/app_qt/api/await_task.h"
#include "tests/unit/app_qt/nodes/node_fixtures.h"

namespace korvanta::app {
namespace {

using test_support::await;
using test_support::failureOf;

Subscription subscription(std::string id, std::string url) {
  Subscription s;
  s.id = std::move(id);
  // Reads s.id, not id, which was moved from on the line above.
  s.name = "sub " + s.id;
  s.url = std::move(url);
  return s;
}

// Gives "" for a null pointer and for other exception types, so comparing with a text also proves
// the failure is a StorageException.
std::string storageFailure(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const StorageException& e) {
    return e.message();
  } catch (...) {
  }
  return "";
}

class SubscriptionListNotifierTest : public test_support::StorageTest {
 protected:
  // The subscription is saved before the notifier is built, because the tests expect it in the
  // initial state. The counter is connected afterwards and so counts changes made by the test
  // itself.
  void SetUp() override {
    StorageTest::SetUp();
    storage_.saveSubscriptions({subscription("a", "trojan://pw@10.0.0.1:443#one")});
    notifier_ = std::make_unique<SubscriptionListNotifier>(storage_);
    QObject::connect(notifier_.get(), &SubscriptionListNotifier::stateChanged,
                     [this] { ++published_; });
  }

  std::unique_ptr<SubscriptionListNotifier> notifier_;
  int published_ = 0;
};

TEST_F(SubscriptionListNotifierTest, AddAndRemoveReloadFromStorage) {
  ASSERT_EQ(notifier_->state().size(), 1u);
  await(notifier_->add(subscription("b", "https://example.com/b")));
  EXPECT_EQ(notifier_->state(), storage_.loadSubscriptions());
  ASSERT_EQ(notifier_->state().size(), 2u);
  // A saved subscription without a user agent reads back with the default one.
  EXPECT_EQ(notifier_->state()[1].userAgent, "Korvanta/1.0");
  EXPECT_EQ(published_, 1);

  await(notifier_->remove("a"));
  ASSERT_EQ(notifier_->state().size(), 1u);
  EXPECT_EQ(notifier_->state()[0].id, "b");
  EXPECT_EQ(published_, 2);
}

TEST_F(SubscriptionListNotifierTest, RefusedChangesLeaveTheStateAlone) {
  // The refused add uses a new id "c" with the url of "a", so it is the url that makes a
  // duplicate.
  const auto before = notifier_->state();
  EXPECT_EQ(storageFailure(failureOf(
                notifier_->add(subscription("c", "trojan://pw@10.0.0.1:443#one")))),
            "订阅已存在");
  EXPECT_EQ(storageFailure(failureOf(notifier_->refresh("missing"))), "订阅不存在");
  EXPECT_EQ(notifier_->state(), before);
  EXPECT_EQ(published_, 0);
}

TEST_F(SubscriptionListNotifierTest, RefreshStoresTheNodesAndPublishesTheCount) {
  test_support::SubscriptionServer server;
  server.serve("/b", test_support::trojanLinks("B", 1, 4));
  await(notifier_->add(subscription("b", server.url("/b"))));
  EXPECT_EQ(await(notifier_->refresh("b")), 4);
  // Subscription "a" holds its link inline, so it refreshes to one node without the server.
  EXPECT_EQ(await(notifier_->refresh("a")), 1);
  EXPECT_EQ(notifier_->state()[0].serverCount, 1);
  EXPECT_EQ(notifier_->state()[1].serverCount, 4);
  EXPECT_TRUE(notifier_->state()[1].lastUpdate.has_value());
  EXPECT_EQ(storage_.loadServers().size(), 5u);
  // One add and two refreshes make three publications; 4 nodes from "b" and 1 from "a" make the
  // five above.
  EXPECT_EQ(published_, 3);
}

}  // namespace
}  // namespace korvanta::app
