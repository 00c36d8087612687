// The provider container's wiring against the dev operator server and the host service on
// the fake OS layer.
#include "tests/unit/app_qt/vpn/vpn_peer.h"

#include "app/composition/provider_container.h"

#include <gtest/gtest.h>

#include "app/services/connection_settings_watch.h"
#include "app/services/traffic_recorder.h"
#include "app/state/auth_notifier.h"
#include "app/state/selected_server.h"
#include "app/state/server_list_notifier.h"
#include "app/state/settings_notifier.h"
#include "app/state/subscription_list_notifier.h"
#include "app/state/traffic_notifiers.h"
#include "app/state/unread_count_notifier.h"
#include "tests/unit/app_qt/account/account_fixture.h"

namespace korvanta::app {
namespace {

using test_support::await;
using test_support::waitFor;

// Nodes made here differ in id and remark alone; address and port are the same for all of them, so
// a test can tell them apart only by those two fields.
ServerNode node(const std::string& id) {
  ServerNode n;
  n.id = id;
  n.remark = "node " + id;
  n.address = "203.0.113.1";
  n.port = 443;
  return n;
}

// A stored id counts as long as a node in the list carries it. With nodes a and b, "b" gives b,
// while "gone", an empty id and no id at all give the first node, a. With an empty list there is
// nothing to fall back on, so even the id "a" gives no selection.
TEST(SelectedServerOf, StoredIdWinsOnlyWhenTheNodeIsStillListed) {
  const std::vector<ServerNode> nodes{node("a"), node("b")};
  struct Case {
    const char* name;
    std::optional<std::string> id;
    std::vector<ServerNode> nodes;
    std::optional<std::string> expected;
  } cases[] = {
      {"listed id", "b", nodes, "b"},
      {"unknown id gives the first node", "gone", nodes, "a"},
      {"empty id gives the first node", "", nodes, "a"},
      {"no id gives the first node", std::nullopt, nodes, "a"},
      {"empty list gives none even with an id", "a", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppSettings settings;
    settings.selectedServerId = c.id;
    const auto selected = selectedServerOf(settings, c.nodes);
    // The ids are compared as optionals, so the case with no selection goes through the same check
    // as the others and nothing is dereferenced when the list is empty.
    EXPECT_EQ(selected ? std::optional(selected->id) : std::nullopt, c.expected);
  }
}

// Fixture with a whole container over real neighbours: the VPN peer, a temporary preferences file
// and an operator process. Credentials stay in memory and the periodic work is put off, so a test
// sees the changes it makes itself.
class ProviderContainerTest : public ::testing::Test {
 protected:
  // The peer is started and the storage opened on its file before the container is made, because
  // the container is handed both and may use them from its constructor on.
  ProviderContainerTest() {
    peer.start();
    storage.init(dir.path() / "preferences.json");
    ProviderSettings settings;
    settings.apiBaseUrl = server.baseUrl();
    settings.credentialStore = [] {
      return std::make_unique<test_support::MemoryCredentialStore>();
    };
    // An interval of an hour means that no poll, probe or traffic sample comes due during a test,
    // so the states seen come from the test's own steps.
    settings.unreadPollInterval = std::chrono::hours(1);
    settings.vpn.probeFirstDelay = std::chrono::hours(1);
    settings.vpn.trafficInterval = std::chrono::hours(1);
    // The diagnostics hook is replaced by one that does nothing, so a connection in these tests
    // starts no report.
    settings.vpn.diagnostics = [](const std::string&, const std::string&,
                                  const std::optional<std::string>&) {};
    container = std::make_unique<ProviderContainer>(*peer.ends.app, std::move(settings), storage);
  }
  // The container goes first and the event loop then runs once, while the peer, the server and the
  // storage still exist. Events left over from the container's end are thereby handled before the
  // members they may touch are destroyed.
  ~ProviderContainerTest() override {
    container.reset();
    QCoreApplication::processEvents();
  }

  test_support::VpnPeer peer;
  // Declared before the server, whose initialiser already asks for this directory's path; members
  // are built in the order of declaration.
  korvanta::test_support::TempDir dir{"korvanta-container-"};
  test_support::OperatorProcess server{dir.path() / "operator.json"};
  LocalStorage storage;
  std::unique_ptr<ProviderContainer> container;
};

// Addresses are compared, not values: two equal copies would pass a value check, yet a change made
// in one would not reach the users of the other.
TEST_F(ProviderContainerTest, HoldersAreMadeOnceAndSharedByTheirUsers) {
  EXPECT_EQ(&container->auth(), &container->auth());
  EXPECT_EQ(&container->serverList(), &container->serverList());
  EXPECT_EQ(&container->vpnManager(), &container->vpnManager());
}

// Checks the polling flag and not a count, since with the interval of an hour no periodic poll
// would come due to be observed. The listeners are bound before the sign-in, so the change of the
// account state has something to reach.
TEST_F(ProviderContainerTest, UnreadPollerFollowsSignInAndSignOut) {
  ASSERT_TRUE(server.running());
  container->bindAppListeners();
  UnreadCountNotifier& unread = container->unreadCount();
  EXPECT_FALSE(unread.isPolling());

  await(container->auth().login("demo", server.demoPassword()));
  EXPECT_TRUE(unread.isPolling());

  await(container->auth().logout());
  EXPECT_FALSE(unread.isPolling());
}

TEST_F(ProviderContainerTest, SelectedServerFollowsTheSettingsAndTheList) {
  // Saving to storage does not by itself change the list in memory; the refresh after it makes the
  // notifier read the stored nodes again.
  storage.saveServers({node("a"), node("b")});
  container->serverList().refresh();
  SelectedServer& selected = container->selectedServer();
  ASSERT_TRUE(selected.value());
  EXPECT_EQ(selected.value()->id, "a");

  // Counting starts after the first selection, a, is in place. The two changes expected at the end
  // are a to b through the settings and b to a through the list.
  int changes = 0;
  QObject::connect(&selected, &SelectedServer::changed, [&] { ++changes; });
  container->settings().selectServer("b");
  EXPECT_EQ(selected.value()->id, "b");
  // The settings are left alone here: b is still the node that was selected, but it is no longer
  // listed, so the selection has to fall back to a because of the list alone.
  storage.saveServers({node("a")});
  container->serverList().refresh();
  EXPECT_EQ(selected.value()->id, "a");
  EXPECT_EQ(changes, 2);
}

// The screens' node lists follow every change of the subscriptions, and a selection whose
// node went with its subscription falls back to the first node.
TEST_F(ProviderContainerTest, SubscriptionChangesReloadTheNodesAndTheSelection) {
  SubscriptionListNotifier& subscriptions = container->subscriptionList();
  // Reads the container's list anew on each call, so the same helper shows the nodes before and
  // after a subscription is removed.
  const auto remarks = [&] {
    std::vector<std::string> out;
    for (const ServerNode& n : container->serverList().state()) out.push_back(n.remark);
    return out;
  };
  // The url is a node link itself and not the address of a list, so the refresh needs no server to
  // answer. The part after # turns up as the node's remark, which is how the test recognises it.
  await(subscriptions.add(Subscription{.id = "s1", .name = "一", .url = "trojan://pw@203.0.113.1:443#One"}));
  await(subscriptions.add(Subscription{.id = "s2", .name = "二", .url = "trojan://pw@203.0.113.2:443#Two"}));
  await(subscriptions.refresh("s1"));
  await(subscriptions.refresh("s2"));
  EXPECT_EQ(remarks(), (std::vector<std::string>{"One", "Two"}));

  // The id is taken from the list because the subscription refresh made the node; the test knows
  // its remark but not its id.
  container->settings().selectServer(container->serverList().state().front().id);
  ASSERT_TRUE(container->selectedServer().value());
  EXPECT_EQ(container->selectedServer().value()->remark, "One");
  // No refresh of the server list is called here or above. The container's own wiring has to
  // reload the nodes and move the selection, and a missing link would leave "One" in place.
  await(subscriptions.remove("s1"));
  EXPECT_EQ(remarks(), (std::vector<std::string>{"Two"}));
  ASSERT_TRUE(container->selectedServer().value());
  EXPECT_EQ(container->selectedServer().value()->remark, "Two");
}

// Nodes a user expected and does not find are explained in the run log; a refresh that
// left nothing out adds no line.
TEST_F(ProviderContainerTest, SkippedSubscriptionLinesAreNotedInTheRunLog) {
  container->bindAppListeners();
  SubscriptionListNotifier& subscriptions = container->subscriptionList();
  // Two node links in one subscription, parted by a line break. The second asks for the quic
  // transport, which is the one to be skipped, so the log line must name one skipped line and this
  // reason.
  await(subscriptions.add(Subscription{
      .id = "s1",
      .name = "机场",
      .url = "trojan://pw@203.0.113.1:443#One\ntrojan://pw@203.0.113.2:443?type=quic#Two"}));
  await(subscriptions.add(
      Subscription{.id = "s2", .name = "好", .url = "trojan://pw@203.0.113.3:443#Three"}));
  // Taken after both subscriptions are added, so lines that came earlier do not count. The refresh
  // of s1 may then add one line and that of s2 none, which makes before + 1.
  const std::size_t before = container->vpnManager().runLog().size();

  await(subscriptions.refresh("s1"));
  await(subscriptions.refresh("s2"));

  const std::vector<std::string> lines = container->vpnManager().runLog().lines();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back(),
            "订阅「机场」跳过 1 行：不支持的传输方式 quic（当前 Xray 内核已移除）（1 行）");
}

// Feeds the recorder by hand with the states of one connection. The byte counts are running
// totals, not steps: after 100 and then 500 bytes in, the record must say 500, not 600.
TEST_F(ProviderContainerTest, FinishedConnectionIsRecordedOnceWithItsLastFigures) {
  TrafficRecorder recorder(container->vpnManager(), container->trafficHistory(),
                           container->serverTraffic());
  const VpnState connected = VpnState().copyWith(
      {.status = VpnStatus::connected, .bytesIn = 100, .bytesOut = 10, .serverId = "a",
       .serverName = "东京 01"});
  recorder.onState(connected);
  recorder.onState(connected.copyWith({.bytesIn = 500, .bytesOut = 50}));
  // This state is built from a default one and sets neither server nor byte counts, so the
  // recorder has to use the figures it kept from the last connected state.
  recorder.onState(VpnState().copyWith({.status = VpnStatus::disconnecting}));
  recorder.onState(VpnState());  // the initial state after the disconnect

  // Two states follow the end of the connection, disconnecting and the initial one. A single entry
  // here and in the history shows that they do not both write a record.
  ASSERT_EQ(container->serverTraffic().state().size(), 1u);
  const ServerTraffic& totals = container->serverTraffic().state()[0];
  EXPECT_EQ(totals.serverId, "a");
  EXPECT_EQ(totals.serverRemark, "东京 01");
  EXPECT_EQ(totals.totalIn, 500);
  EXPECT_EQ(totals.totalOut, 50);
  ASSERT_EQ(container->trafficHistory().state().size(), 1u);
  EXPECT_EQ(container->trafficHistory().state()[0].bytesIn, 500);
  // What a later run reads back.
  EXPECT_EQ(storage.loadServerTraffic(), container->serverTraffic().state());
}

// A change counts only against the connection that missed it: from the start of a connect
// until the tunnel is gone, and only for settings a connect reads.
TEST_F(ProviderContainerTest, ConnectionSettingsWatchComparesWithWhatTheConnectionStartedWith) {
  // Asking for the watch before any state is fed matters, as it must know the settings of the
  // moment the connect begins. The states are handed to it directly, so no real connection is
  // needed.
  ConnectionSettingsWatch& watch = container->connectionSettingsWatch();
  EXPECT_EQ(&watch, &container->connectionSettingsWatch());
  SettingsNotifier& settings = container->settings();
  // Changes only the named fields on top of the current settings, so earlier changes stay in
  // force; the mtu of 1300 is still set when the connection starts.
  const auto change = [&](AppSettings::Changes changes) {
    settings.update(settings.state().copyWith(changes));
  };
  const VpnState connecting = VpnState().copyWith({.status = VpnStatus::connecting});
  // The start time tells the two error states below apart. The failed probe is copied from this
  // state and keeps it, while the refused connect is built from a default state and has none.
  const VpnState connected = VpnState().copyWith(
      {.status = VpnStatus::connected, .connectedSince = fromEpochMs(1700000000000)});
  int notices = 0;
  QObject::connect(&watch, &ConnectionSettingsWatch::changed, [&] { ++notices; });

  change({.mtu = 1300});
  EXPECT_FALSE(watch.connectionActive());
  EXPECT_FALSE(watch.settingsChangedSinceConnect()) << "nothing connected to miss it";

  watch.onState(connecting);
  EXPECT_TRUE(watch.connectionActive());
  watch.onState(connected);
  change({.themeMode = "dark", .autoConnect = true});
  EXPECT_FALSE(watch.settingsChangedSinceConnect()) << "a connect reads neither";
  // Reset so that the count covers the dns change alone. At least one notice is asked for, not
  // exactly one, because repeated notices are allowed.
  notices = 0;
  change({.dns = "1.1.1.1"});
  EXPECT_TRUE(watch.settingsChangedSinceConnect());
  EXPECT_GE(notices, 1);
  // The answer comes from comparing values, not from a flag that stays set once anything was
  // touched: going back to the dns the connection started with clears it.
  change({.dns = "8.8.8.8,9.9.9.9"});
  EXPECT_FALSE(watch.settingsChangedSinceConnect()) << "back to what the connection has";
  change({.bypassChina = true});
  // A failed probe after the tunnel was up still holds the connection.
  watch.onState(connected.copyWith({.status = VpnStatus::error, .errorMessage = "probe"}));
  EXPECT_TRUE(watch.settingsChangedSinceConnect());

  watch.onState(VpnState().copyWith({.status = VpnStatus::disconnecting}));
  EXPECT_FALSE(watch.settingsChangedSinceConnect());
  watch.onState(VpnState());
  EXPECT_FALSE(watch.connectionActive());
  // A new connect takes the settings as they are now, bypassChina included, as its basis. The
  // earlier difference is gone and only the protocol family change that follows counts.
  watch.onState(connecting);
  EXPECT_FALSE(watch.settingsChangedSinceConnect()) << "the new connection has the change";
  change({.vpnProtocolFamily = VpnProtocolFamily::openvpn});
  EXPECT_TRUE(watch.settingsChangedSinceConnect());
  // A connect that failed before the tunnel came up holds nothing.
  watch.onState(VpnState().copyWith({.status = VpnStatus::error, .errorMessage = "refused"}));
  EXPECT_FALSE(watch.connectionActive());
  EXPECT_FALSE(watch.settingsChangedSinceConnect());
}

}  // namespace
}  // namespace korvanta::app
