/*
 * Drives the repository that keeps subscriptions and their server nodes together in local storage.
 * A refresh fetches a subscription's text, parses the links in it, swaps that subscription's nodes
 * and updates its count and time. Many tests start from two refreshed subscriptions, "a" over HTTP
 * and "b" inline, and then change what the server returns. Tests of refused or failed operations
 * compare the raw stored text before and after, which catches even a partial write.
 */
#include "app/state/vpn_repository.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/base/core/app_exception.h"
#include "tests/unit/app_qt/api/await_task.h"
#include "tests/unit/app_qt/nodes/node_fixtures.h"

namespace korvanta::app {
namespace {

using test_support::await;
using test_support::failureOf;

// The message of the AppException the task fails with; "" when it does not fail so.
template <typename T>
std::string failureText(QCoro::Task<T> task) {
  // Exceptions that are not an AppException pass through and fail the test, rather than being
  // reported as "".
  try {
    if (auto failure = failureOf(std::move(task))) std::rethrow_exception(failure);
  } catch (const AppException& e) {
    // The class name is put in front so that one comparison checks both the kind of failure and
    // its text, as in "StorageException: 订阅不存在".
    return std::string(e.className()) + ": " + e.message();
  }
  return "";
}

Subscription subscription(std::string id, std::string url) {
  Subscription s;
  s.id = std::move(id);
  s.name = "sub " + s.id;
  s.url = std::move(url);
  return s;
}

// Keeps the stored order, which several tests check. An empty subscriptionId means no filter, so
// nodes of every subscription are listed.
std::vector<std::string> remarksOf(const std::vector<ServerNode>& nodes,
                                   const std::string& subscriptionId = "") {
  std::vector<std::string> remarks;
  for (const ServerNode& n : nodes)
    if (subscriptionId.empty() || n.subscriptionId == subscriptionId) remarks.push_back(n.remark);
  return remarks;
}

class VpnRepositoryTest : public test_support::StorageTest {
 protected:
  // Two subscriptions, "a" served over HTTP and "b" inline, both refreshed once.
  void storeTwoSubscriptions(int aNodes, int bNodes) {
    server_.serve("/a", test_support::trojanLinks("A", 1, aNodes));
    await(repo_.addSubscription(subscription("a", server_.url("/a"))));
    await(repo_.addSubscription(
        subscription("b", test_support::trojanLinks("B", 1, bNodes))));
    await(repo_.refreshSubscription(subscription("a", server_.url("/a"))));
    // Subscription "b" is read back from storage at index 1, its place after "a". Its url is the
    // link text itself, so this refresh makes no request.
    await(repo_.refreshSubscription(repo_.getAllSubscriptions()[1]));
  }

  test_support::SubscriptionServer server_;
  // Works on the storage_ of the base class, which is constructed before this member and outlives
  // it.
  VpnRepository repo_{storage_};
};

// The first two urls differ only in the case of "Sub" and are both kept, so the comparison is
// exact. The third has a new id but repeats the second url, and that alone refuses it.
TEST_F(VpnRepositoryTest, AddRefusesOnlyAnIdenticalUrl) {
  await(repo_.addSubscription(subscription("1", "https://example.com/Sub")));
  await(repo_.addSubscription(subscription("2", "https://example.com/sub")));
  EXPECT_EQ(failureText(repo_.addSubscription(subscription("3", "https://example.com/sub"))),
            "StorageException: 订阅已存在");
  const auto stored = repo_.getAllSubscriptions();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].id, "1");
  EXPECT_EQ(stored[1].id, "2");
}

TEST_F(VpnRepositoryTest, UpdateReplacesInPlaceOrRefusesAnUnknownId) {
  await(repo_.addSubscription(subscription("1", "u1")));
  await(repo_.addSubscription(subscription("2", "u2")));
  Subscription renamed = subscription("1", "u1-new");
  renamed.name = "renamed";
  renamed.userAgent = "Custom/2";
  await(repo_.updateSubscription(renamed));
  // Compares the whole record, so name, url and user agent must all have been replaced. Index 0
  // shows that the updated entry kept its place.
  EXPECT_EQ(repo_.getAllSubscriptions()[0], renamed);
  EXPECT_EQ(repo_.getAllSubscriptions()[1].id, "2");

  const auto before = storedText(LocalStorage::kSubscriptionsKey);
  EXPECT_EQ(failureText(repo_.updateSubscription(subscription("9", "u9"))),
            "StorageException: 订阅不存在");
  EXPECT_EQ(storedText(LocalStorage::kSubscriptionsKey), before);
}

// Traces one replacement: five A nodes and two B nodes are stored, then /a serves three new links.
// The five old A nodes go, B 1 and B 2 move to the front, and A 11 to A 13 follow them.
TEST_F(VpnRepositoryTest, RefreshReplacesOnlyItsOwnNodesAndAppendsThem) {
  storeTwoSubscriptions(5, 2);
  EXPECT_EQ(remarksOf(repo_.getAllServers()),
            (std::vector<std::string>{"A 1", "A 2", "A 3", "A 4", "A 5", "B 1", "B 2"}));

  server_.serve("/a", test_support::trojanLinks("A", 11, 3));
  // Taken before the refresh as a lower bound for lastUpdate. The check below compares whole
  // milliseconds, so a finer fraction in this value cannot make a stamp from the same millisecond
  // look earlier.
  const auto before = std::chrono::system_clock::now();
  EXPECT_EQ(await(repo_.refreshSubscription(subscription("a", server_.url("/a")))), 3);

  EXPECT_EQ(remarksOf(repo_.getAllServers()),
            (std::vector<std::string>{"B 1", "B 2", "A 11", "A 12", "A 13"}));
  const Subscription a = repo_.getAllSubscriptions()[0];
  EXPECT_EQ(a.serverCount, 3);
  ASSERT_TRUE(a.lastUpdate.has_value());
  EXPECT_GE(toEpochMs(*a.lastUpdate), toEpochMs(before));
  for (const ServerNode& n : repo_.getAllServers()) {
    SCOPED_TRACE(n.remark);
    EXPECT_EQ(n.subscriptionId, n.remark[0] == 'A' ? "a" : "b");
    // A node whose latency has not been measured carries -1.
    EXPECT_EQ(n.latencyMs, -1);
  }
}

// A fetch that succeeds but holds no usable link is not an error. It counts as an empty
// subscription: the refresh returns 0, the three old nodes are removed and the stored count drops
// to 0. A failed fetch, by contrast, keeps the old nodes.
TEST_F(VpnRepositoryTest, ContentWithoutServersRemovesTheOldNodes) {
  storeTwoSubscriptions(3, 1);
  server_.serve("/a", "not a share link\n");
  EXPECT_EQ(await(repo_.refreshSubscription(subscription("a", server_.url("/a")))), 0);
  EXPECT_EQ(remarksOf(repo_.getAllServers()), (std::vector<std::string>{"B 1"}));
  EXPECT_EQ(repo_.getAllSubscriptions()[0].serverCount, 0);
}

// Circulating links that ask for a transport or plugin the core lacks give no node; the
// XHTTP node is stored with its settings and its link.
TEST_F(VpnRepositoryTest, LinksTheCoreCannotCarryAreNotStored) {
  // The extra parameter is percent-encoded JSON, which decodes to {"xmux":{}}.
  const std::string xhttpLink =
      "vless://id-x@x.example:443?type=xhttp&path=%2Fx&mode=packet-up&extra=%7B%22xmux%22%3A%7B"
      "%7D%7D&security=tls&sni=x.example#X";
  // Four lines, of which one is usable: type=http, the v2ray-plugin link and type=quic are turned
  // down, and the XHTTP link is kept. That gives the refresh result of 1 and the three skipped
  // lines in the note.
  server_.serve("/a", "vless://id-h@h.example:443?type=http&security=tls#H\n"
                      "ss://YWVzLTI1Ni1nY206cHc=@s.example:8388?plugin=v2ray-plugin#S\n" +
                          xhttpLink + "\n"
                      "trojan://pw@t.example:443?type=quic#Q\n");
  await(repo_.addSubscription(subscription("a", server_.url("/a"))));
  EXPECT_EQ(await(repo_.refreshSubscription(subscription("a", server_.url("/a")))), 1);
  EXPECT_NE(repo_.skippedNote().find("跳过 3 行"), std::string::npos) << repo_.skippedNote();

  const std::vector<ServerNode> nodes = repo_.getAllServers();
  ASSERT_EQ(remarksOf(nodes), (std::vector<std::string>{"X"}));
  EXPECT_EQ(nodes[0].outbound.at("streamSettings").at("xhttpSettings"),
            Json::parse(R"({"path":"/x","mode":"packet-up","extra":{"xmux":{}}})"));
  // The link is stored as it was received, with its percent-encoding, and not rebuilt from the
  // decoded settings.
  EXPECT_EQ(nodes[0].rawUri,
            "vless://id-x@x.example:443?type=xhttp&path=%2Fx&mode=packet-up&extra=%7B%22xmux%22"
            "%3A%7B%7D%7D&security=tls&sni=x.example#X");
}

TEST_F(VpnRepositoryTest, AFailedFetchChangesNothing) {
  storeTwoSubscriptions(3, 1);
  // The route is changed after both subscriptions were refreshed, so there are nodes and figures
  // that a careless failure path could lose.
  server_.route("/a", {404, "gone"});
  const auto servers = storedText(LocalStorage::kServersKey);
  const auto subscriptions = storedText(LocalStorage::kSubscriptionsKey);
  const std::string failure =
      failureText(repo_.refreshSubscription(subscription("a", server_.url("/a"))));
  EXPECT_EQ(failure.rfind("NetworkException: 拉取订阅失败: ", 0), 0u) << failure;
  EXPECT_EQ(storedText(LocalStorage::kServersKey), servers);
  EXPECT_EQ(storedText(LocalStorage::kSubscriptionsKey), subscriptions);
}

// Returns the first match, or "" when no node has the remark. Two missing nodes would compare
// equal, so callers check the list of remarks before they compare ids.
std::string idOf(const std::vector<ServerNode>& nodes, const std::string& remark) {
  for (const ServerNode& n : nodes)
    if (n.remark == remark) return n.id;
  return "";
}

// The account's subscription is swapped in whole once fetched: unchanged links keep their
// node ids and figures, so the user's choice survives; the others come and go.
TEST_F(VpnRepositoryTest, ReplacingKeepsTheIdsOfUnchangedLinks) {
  storeTwoSubscriptions(3, 1);
  const std::vector<ServerNode> before = repo_.getAllServers();
  // Gives A 2 a measured figure before the swap, so that its survival can be told from the -1 of a
  // new node.
  await(repo_.updateServerLatency(idOf(before, "A 2"), 42));
  server_.serve("/next", test_support::trojanLinks("A", 2, 3));  // A 2, A 3 and a new A 4

  // The first argument lists the ids to take out, the second is the subscription that comes in.
  // Here both are "a", but with a new url.
  EXPECT_EQ(await(repo_.replaceSubscriptions({"a"}, subscription("a", server_.url("/next")))), 3);
  const std::vector<ServerNode> after = repo_.getAllServers();
  // A 1 is no longer served and disappears, while A 4 is new. The incoming nodes go after B 1,
  // which puts A 2 at index 1 for the latency check below.
  EXPECT_EQ(remarksOf(after), (std::vector<std::string>{"B 1", "A 2", "A 3", "A 4"}));
  EXPECT_EQ(idOf(after, "A 2"), idOf(before, "A 2"));
  EXPECT_EQ(idOf(after, "A 3"), idOf(before, "A 3"));
  EXPECT_EQ(idOf(after, "B 1"), idOf(before, "B 1"));
  EXPECT_FALSE(idOf(after, "A 4").empty());
  // The new node must not take over the id of the one that was dropped, or a choice of A 1 would
  // silently point to A 4.
  EXPECT_NE(idOf(after, "A 4"), idOf(before, "A 1"));
  EXPECT_EQ(after[1].latencyMs, 42);
  const auto subscriptions = repo_.getAllSubscriptions();
  ASSERT_EQ(subscriptions.size(), 2u);
  // The replacement is appended, so "b" has moved up to index 0.
  EXPECT_EQ(subscriptions[1].id, "a");
  EXPECT_EQ(subscriptions[1].url, server_.url("/next"));
  EXPECT_EQ(subscriptions[1].serverCount, 3);
}

TEST_F(VpnRepositoryTest, AReplacementThatCannotBeFetchedOrTakesAnotherUrlChangesNothing) {
  storeTwoSubscriptions(3, 1);
  server_.route("/gone", {404, "gone"});
  const auto servers = storedText(LocalStorage::kServersKey);
  const auto subscriptions = storedText(LocalStorage::kSubscriptionsKey);
  const std::string failed = failureText(repo_.replaceSubscriptions({"a"}, subscription("a", server_.url("/gone"))));
  EXPECT_EQ(failed.rfind("NetworkException: 拉取订阅失败: ", 0), 0u) << failed;
  // The url is that of "b", which is not among the ids being replaced, so it would be a duplicate.
  // It holds inline links, so no failed request can be the cause of this refusal.
  const std::string taken = failureText(
      repo_.replaceSubscriptions({"a"}, subscription("a", repo_.getAllSubscriptions()[1].url)));
  EXPECT_EQ(taken, "StorageException: 订阅已存在");
  EXPECT_EQ(storedText(LocalStorage::kServersKey), servers);
  EXPECT_EQ(storedText(LocalStorage::kSubscriptionsKey), subscriptions);
}

// Its nodes would belong to no subscription, and deleting a subscription could never
// remove them.
TEST_F(VpnRepositoryTest, RefreshOfASubscriptionNoLongerStoredAddsNoNodes) {
  storeTwoSubscriptions(2, 1);
  await(repo_.deleteSubscription("a"));
  const auto servers = storedText(LocalStorage::kServersKey);
  // The server still answers /a, so the failure comes from the missing record and not from the
  // fetch.
  EXPECT_EQ(failureText(repo_.refreshSubscription(subscription("a", server_.url("/a")))),
            "StorageException: 订阅不存在");
  EXPECT_EQ(storedText(LocalStorage::kServersKey), servers);
}

TEST_F(VpnRepositoryTest, DeletingASubscriptionRemovesItsNodesOnly) {
  storeTwoSubscriptions(3, 2);
  await(repo_.deleteSubscription("b"));
  EXPECT_EQ(remarksOf(repo_.getAllServers()), (std::vector<std::string>{"A 1", "A 2", "A 3"}));
  ASSERT_EQ(repo_.getAllSubscriptions().size(), 1u);
  EXPECT_EQ(repo_.getAllSubscriptions()[0].id, "a");
}

TEST_F(VpnRepositoryTest, NodeOperationsById) {
  storeTwoSubscriptions(2, 1);
  // The order is A 1, A 2, B 1, so nodes[1] is A 2.
  const std::vector<ServerNode> nodes = repo_.getAllServers();

  EXPECT_EQ(repo_.getServerById(nodes[1].id), nodes[1]);
  EXPECT_EQ(repo_.getServerById(""), std::nullopt);
  EXPECT_EQ(repo_.getServerById("unknown"), std::nullopt);

  await(repo_.updateServerLatency(nodes[1].id, 87));
  EXPECT_EQ(repo_.getServerById(nodes[1].id)->latencyMs, 87);
  EXPECT_EQ(repo_.getServerById(nodes[0].id)->latencyMs, -1);

  const auto before = storedText(LocalStorage::kServersKey);
  // An unknown id is ignored without an exception, as await would pass a failure on and end the
  // test. The stored text must stay the same.
  await(repo_.updateServerLatency("unknown", 12));
  EXPECT_EQ(storedText(LocalStorage::kServersKey), before);

  await(repo_.deleteServer(nodes[0].id));
  EXPECT_EQ(remarksOf(repo_.getAllServers()), (std::vector<std::string>{"A 2", "B 1"}));
}

TEST(VpnRepositoryWithoutStorageTest, EveryOperationReportsTheMissingStorage) {
  // There is no StorageTest fixture here, so the application object that awaiting tasks needs is
  // set up by hand.
  test_support::ensureCoreApplication();
  LocalStorage uninitialised;
  VpnRepository repo(uninitialised);
  const std::string expected = "StorageException: LocalStorage 未初始化";
  // Functions rather than tasks, so an operation starts only when its turn in the loop comes and
  // its failure is reported under its own name.
  const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> operations = {
      {"add", [&] { return repo.addSubscription(subscription("1", "u")); }},
      {"update", [&] { return repo.updateSubscription(subscription("1", "u")); }},
      {"delete", [&] { return repo.deleteSubscription("1"); }},
      {"deleteServer", [&] { return repo.deleteServer("1"); }},
      {"latency", [&] { return repo.updateServerLatency("1", 5); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failureText(operation()), expected);
  }
  // Kept out of the table because refreshSubscription's task yields a number and does not fit
  // Task<>. The inline link keeps the network out of it, so the missing storage is the failure
  // that shows.
  EXPECT_EQ(failureText(repo.refreshSubscription(subscription("1", "trojan://p@h:1"))),
            expected);
}

}  // namespace
}  // namespace korvanta::app
