/*
 * Signs in against a local test server and checks which subscriptions, nodes and selected id end
 * up in storage. The harness gives the server its node links, replaces the latency measurement
 * with fixed figures and counts the calls. The tests arrange storage, sign in or call the install
 * step directly, then read the result back from storage. What should influence the selection has
 * to be stored before the sign-in or reprovisioning under test. The last test uses a feed server
 * of its own to see the request that fetches the nodes.
 */
#include <gtest/gtest.h>

#include <QHttpServer>
#include <QHttpServerRequest>
#include <memory>
#include <string>
#include <vector>

#include "app/base/core/app_exception.h"
#include "app/state/auth_notifier.h"
#include "app/state/vpn_repository.h"
#include "tests/unit/app_qt/account/account_fixture.h"

namespace korvanta::app {
namespace {

using test_support::AccountHarness;
using test_support::await;
using test_support::classOf;
using test_support::failureOf;
using test_support::messageOf;

// officials() recognises the account's subscription by this name, so a stale one stored by a test
// must carry exactly the same text.
constexpr const char* kOfficial = "Korvanta 官方节点";
// The fastest node is second on purpose: picking simply the first node would fail the tests. The
// remarks after # are what fakeLatency looks at.
constexpr const char* kNodeLinks =
    "trojan://pw@127.0.0.1:4431?sni=a#Slow\n"
    "trojan://pw@127.0.0.1:4432?sni=b#Fast\n"
    "trojan://pw@127.0.0.1:4433?sni=c#Mute\n";

// Latency by remark; counts every measurement.
QCoro::Task<int> fakeLatency(ServerNode node, std::shared_ptr<int> calls) {
  // Counted before the remark is checked, so a node that gives no answer counts as a measurement
  // too.
  ++*calls;
  if (node.remark == "Fast") co_return 20;
  if (node.remark == "Slow") co_return 300;
  // Reached by "Mute" and by remarks such as "OldA": the node was tried but has no figure, so it
  // must not win as the fastest.
  co_return ServerNode::kLatencyUnmeasured;
}

// Adds node links, a fake latency measurement and direct access to storage to the account harness.
class ProvisioningHarness : public AccountHarness {
 public:
  explicit ProvisioningHarness(const std::string& links, QStringList extra = {})
      : AccountHarness(std::move(extra), ApiTimeouts{}, links) {
    // The closure holds its own shared pointer to the counter because servers belongs to the base
    // class and outlives the members declared here. Node and counter are passed by value into the
    // coroutine, so its frame owns both while it is suspended.
    servers.setLatencyMeasure(
        [calls = measurements](ServerNode node) { return fakeLatency(std::move(node), calls); });
  }

  // Reads storage on each call, so a result taken before an operation can be compared with one
  // taken after it.
  std::vector<Subscription> officials() const {
    std::vector<Subscription> found;
    for (const Subscription& s : storage.loadSubscriptions())
      if (s.name == kOfficial) found.push_back(s);
    return found;
  }
  // Keeps the stored order, which tests rely on when they index: with kNodeLinks, 0 is Slow, 1 is
  // Fast and 2 is Mute.
  std::vector<ServerNode> nodesOf(const std::string& subscriptionId) const {
    std::vector<ServerNode> found;
    for (const ServerNode& n : storage.loadServers())
      if (n.subscriptionId == subscriptionId) found.push_back(n);
    return found;
  }
  // A subscription that holds its share links inline, stored with its nodes.
  Subscription addInline(const std::string& id, const std::string& name, const std::string& links) {
    // Works on the harness's storage directly, without a sign-in. The subscription is added first
    // and then refreshed, which turns the links in its url into stored nodes. Callers use the
    // returned value just for its id.
    VpnRepository repository(storage);
    Subscription subscription{.id = id, .name = name, .url = links};
    await(repository.addSubscription(subscription));
    await(repository.refreshSubscription(subscription));
    return subscription;
  }
  // Loads the settings and saves a changed copy, so the other settings stay as they were. The id
  // is not checked against the stored nodes.
  void storeSelection(const std::string& id) {
    storage.saveSettings(storage.loadSettings().copyWith({.selectedServerId = id}));
  }
  // A missing selection reads as an empty string, which lets tests compare with a node id without
  // handling an optional.
  std::string storedSelection() const {
    return storage.loadSettings().selectedServerId.value_or("");
  }

  // Initialised before the constructor body runs, so the closure made there captures a valid
  // counter.
  std::shared_ptr<int> measurements = std::make_shared<int>(0);

};

// Covers the plain path: storage holds no official subscription yet, and one sign-in has to
// produce the subscription, its nodes and a selection.
TEST(Provisioning, SignInInstallsTheOfficialSubscriptionAndSelectsTheFastestNode) {
  ProvisioningHarness harness(kNodeLinks);
  ASSERT_TRUE(harness.server->running());
  harness.signInDemo();

  const std::vector<Subscription> officials = harness.officials();
  ASSERT_EQ(officials.size(), 1u);
  const Subscription& official = officials.front();
  EXPECT_EQ(official.url, await(harness.auth().mySubscriptionLink()));
  EXPECT_EQ(official.userAgent, "Korvanta/demo");
  // Searching backwards from position 0 can match at the start alone, so this tests for a prefix;
  // the rest of the id is left open.
  EXPECT_EQ(official.id.rfind("auto-", 0), 0u);
  EXPECT_EQ(official.serverCount, 3);
  EXPECT_TRUE(official.lastUpdate.has_value());
  EXPECT_TRUE(official.enabled);

  // The node list holder was reloaded and the fastest answering node is stored.
  ASSERT_EQ(harness.servers.state().size(), 3u);
  // The check above looks at the list held in memory; this one reads storage, and both must show
  // the three nodes.
  const std::vector<ServerNode> nodes = harness.nodesOf(official.id);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(harness.storedSelection(), nodes[1].id);
  EXPECT_EQ(nodes[1].remark, "Fast");
}

// One row of the selection table: what is selected before the sign-in, whether latency gets
// measured, and whether the earlier choice remains.
struct SelectionCase {
  const char* name;
  enum { none, userNode, oldOfficialNode } before;
  bool expectMeasured;
  bool expectKept;
};

// Two stale official subscriptions and a user's own subscription are stored before the
// sign-in; the first official one takes the fresh nodes in place of its own, the second
// goes with its nodes, and the selection follows the rules.
TEST(Provisioning, StaleOfficialsArePurgedAndOnlyAManualChoiceSurvives) {
  const SelectionCase cases[] = {
      {"no selection: the fastest is chosen", SelectionCase::none, true, false},
      {"a user node stays chosen without measuring", SelectionCase::userNode, false, true},
      {"an old official node is replaced by the fastest", SelectionCase::oldOfficialNode, true,
       false},
  };
  // A new harness per row starts with its counter at zero and without the subscriptions of the
  // previous row.
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProvisioningHarness harness(kNodeLinks);
    ASSERT_TRUE(harness.server->running());
    const Subscription staleA =
        harness.addInline("stale-a", kOfficial, "trojan://pw@127.0.0.1:5001?sni=s#OldA");
    const Subscription staleB =
        harness.addInline("stale-b", kOfficial, "trojan://pw@127.0.0.1:5002?sni=s#OldB");
    const Subscription mine =
        harness.addInline("mine", "我的订阅", "trojan://pw@127.0.0.1:5003?sni=s#Mine");
    // Node ids are assigned while storing, so they are looked up here; at(0) throws if the import
    // produced no node.
    const std::string userNode = harness.nodesOf(mine.id).at(0).id;
    if (c.before == SelectionCase::userNode) harness.storeSelection(userNode);
    if (c.before == SelectionCase::oldOfficialNode)
      harness.storeSelection(harness.nodesOf(staleA.id).at(0).id);

    harness.signInDemo();

    const std::vector<Subscription> officials = harness.officials();
    ASSERT_EQ(officials.size(), 1u);
    EXPECT_EQ(officials[0].id, staleA.id);  // the account's subscription keeps its id
    std::vector<std::string> remarks;
    for (const ServerNode& node : harness.nodesOf(officials[0].id)) remarks.push_back(node.remark);
    // The exact list shows that OldA is gone from the subscription that kept its id, and that the
    // new nodes follow the order of the links.
    EXPECT_EQ(remarks, (std::vector<std::string>{"Slow", "Fast", "Mute"}));
    EXPECT_TRUE(harness.nodesOf(staleB.id).empty());
    EXPECT_EQ(harness.nodesOf(mine.id).size(), 1u);
    EXPECT_EQ(*harness.measurements > 0, c.expectMeasured);
    const std::string fastest = harness.nodesOf(officials[0].id).at(1).id;
    // The user's node is the one choice expected to stay. In the other two rows the selection must
    // be the second official node, measured at 20 against 300 for the first.
    EXPECT_EQ(harness.storedSelection(), c.expectKept ? userNode : fastest);
  }
}

// The sign-in comes first so that there are official nodes which a failing second installation
// could lose.
TEST(Provisioning, SameAddressAsAUserSubscriptionEndsInstallationWithNothingRemoved) {
  ProvisioningHarness harness(kNodeLinks);
  ASSERT_TRUE(harness.server->running());
  harness.signInDemo();
  const std::string link = await(harness.auth().mySubscriptionLink());
  // The copy is written straight to storage, so the clash of addresses first shows up in the
  // installation under test.
  std::vector<Subscription> stored = harness.storage.loadSubscriptions();
  stored.push_back(Subscription{.id = "copy", .name = "我的副本", .url = link});
  harness.storage.saveSubscriptions(stored);

  const std::exception_ptr failure =
      failureOf(harness.auth()._installAutoSubscription("demo", link));
  EXPECT_EQ(classOf(failure), "StorageException");
  EXPECT_EQ(messageOf(failure), "订阅已存在");
  // The account's nodes are still there.
  ASSERT_EQ(harness.officials().size(), 1u);
  EXPECT_EQ(harness.nodesOf(harness.officials()[0].id).size(), 3u);
  // The official subscription and the user's copy: the failure removed neither and added no third.
  EXPECT_EQ(harness.storage.loadSubscriptions().size(), 2u);

  // The same through the servers screen's request: reported as false, still signed in.
  EXPECT_FALSE(await(harness.auth().reprovisionNodes()));
  EXPECT_EQ(messageOf(harness.auth().lastReprovisionError()), "订阅已存在");
  EXPECT_TRUE(harness.auth().state().has_value());
}

// Every start verifies the sign-in and installs the account's nodes again: a node the user
// chose keeps its id and stays chosen, and so do the figures of every unchanged node.
TEST(Provisioning, AChosenOfficialNodeSurvivesReprovisioning) {
  ProvisioningHarness harness(kNodeLinks);
  ASSERT_TRUE(harness.server->running());
  harness.signInDemo();
  const std::string official = harness.officials().at(0).id;
  const std::vector<ServerNode> before = harness.nodesOf(official);
  ASSERT_EQ(before.size(), 3u);
  // Selecting "Fast" would prove nothing, since choosing anew would pick it as well.
  harness.storeSelection(before[2].id);  // "Mute", not the fastest
  // The sign-in has already measured, so the later check compares with this count and not with
  // zero.
  const int measured = *harness.measurements;

  ASSERT_TRUE(await(harness.auth().reprovisionNodes()));
  const std::vector<ServerNode> after = harness.nodesOf(harness.officials().at(0).id);
  ASSERT_EQ(after.size(), 3u);
  // Comparing by index also requires the order of the nodes to stay the same.
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].id, before[i].id);
    EXPECT_EQ(after[i].latencyMs, before[i].latencyMs);
  }
  EXPECT_EQ(harness.storedSelection(), before[2].id);
  EXPECT_EQ(*harness.measurements, measured) << "a kept choice is not measured away";
}

// A fetch that fails leaves the account with the nodes it had.
TEST(Provisioning, AFailedFetchKeepsTheOfficialNodes) {
  ProvisioningHarness harness(kNodeLinks);
  ASSERT_TRUE(harness.server->running());
  harness.signInDemo();
  const std::vector<Subscription> officials = harness.officials();
  ASSERT_EQ(officials.size(), 1u);
  const std::vector<ServerNode> nodes = harness.nodesOf(officials[0].id);

  // Nothing is expected to listen on this port, so the fetch fails before a node list arrives.
  // Just the fact of the failure is checked, not its class.
  const std::string unreachable = "http://127.0.0.1:9/sub";
  EXPECT_NE(failureOf(harness.auth()._installAutoSubscription("demo", unreachable)), nullptr);
  EXPECT_EQ(harness.officials(), officials);
  EXPECT_EQ(harness.nodesOf(officials[0].id), nodes);
}

// The body has text but no links. That is a successful fetch of zero nodes: the subscription is
// stored, nothing is measured, and the selected id stays although no installed node has it.
TEST(Provisioning, ALinkWithoutNodesLeavesTheSelectionAlone) {
  ProvisioningHarness harness("# no nodes today\n");
  ASSERT_TRUE(harness.server->running());
  harness.storeSelection("previous-choice");
  harness.signInDemo();

  ASSERT_EQ(harness.officials().size(), 1u);
  EXPECT_EQ(harness.officials()[0].serverCount, 0);
  EXPECT_EQ(*harness.measurements, 0);
  EXPECT_EQ(harness.storedSelection(), "previous-choice");
}

// Each block builds its own harness, so server options and session state do not carry over.
TEST(Provisioning, UnavailableLinkOrExpiredSessionDuringSignIn) {
  {
    SCOPED_TRACE("subscriptions switched off: sign-in still succeeds");
    AccountHarness harness;  // no --nodes: the link answers 404
    ASSERT_TRUE(harness.server->running());
    harness.signInDemo();
    EXPECT_TRUE(harness.auth().state().has_value());
    EXPECT_TRUE(harness.storage.loadSubscriptions().empty());
    EXPECT_EQ(messageOf(failureOf(harness.auth().mySubscriptionLink())), "服务器未开启订阅功能");
    EXPECT_FALSE(await(harness.auth().reprovisionNodes()));
    EXPECT_EQ(messageOf(harness.auth().lastReprovisionError()), "服务器未开启订阅功能");
  }
  {
    SCOPED_TRACE("profile request says expired: signed out and raised");
    // The server option makes the profile request answer 401, so login itself raises, and neither
    // a session in memory nor a stored record may remain.
    AccountHarness harness({"--fail", "GET /auth/me=401"});
    ASSERT_TRUE(harness.server->running());
    const std::exception_ptr failure =
        failureOf(harness.auth().login("demo", harness.server->demoPassword()));
    EXPECT_EQ(classOf(failure), "AuthSessionExpired");
    EXPECT_FALSE(harness.auth().state().has_value());
    EXPECT_FALSE(harness.storage.loadSessionRecord().has_value());
  }
  {
    SCOPED_TRACE("signed out");
    AccountHarness harness;
    EXPECT_EQ(messageOf(failureOf(harness.auth().provisionAfterLogin())), "请先登录");
    // A false result has two meanings: with an error set the installation failed, with a null
    // error there was no session to install for.
    EXPECT_FALSE(await(harness.auth().reprovisionNodes()));
    EXPECT_EQ(harness.auth().lastReprovisionError(), nullptr) << "nothing failed, no session";
  }
}

// The official subscription is fetched as "Korvanta/<user>".
TEST(Provisioning, FetchSendsTheAccountUserAgent) {
  // The empty name shows that the slash is kept with nothing after it. The installation is called
  // directly, so no sign-in is needed.
  for (const std::string user : {"alice", ""}) {
    SCOPED_TRACE("user '" + user + "'");
    AccountHarness harness;
    QHttpServer feed;
    QByteArray agent;
    feed.route("/sub", [&agent](const QHttpServerRequest& request) {
      // HTTP header names are case-insensitive, hence the comparison without regard to case.
      for (const auto& [name, value] : request.headers())
        if (name.compare("User-Agent", Qt::CaseInsensitive) == 0) agent = value;
      // The list is sent as Base64, so the server count of 1 below also shows that this form is
      // decoded.
      return QByteArray("trojan://pw@127.0.0.1:4431?sni=a#Only").toBase64();
    });
    // Port 0 lets the system pick a free port; listen returns the chosen port, or 0 on failure.
    const quint16 port = feed.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    await(harness.auth()._installAutoSubscription(
        user, "http://127.0.0.1:" + std::to_string(port) + "/sub"));
    EXPECT_EQ(agent.toStdString(), "Korvanta/" + user);
    EXPECT_EQ(harness.storage.loadSubscriptions().at(0).serverCount, 1);
  }
}

}  // namespace
}  // namespace korvanta::app
