/*
 * Checks how the node list is loaded, changed, measured and published, using a storage file that
 * is fresh for each fixture test. Nodes are saved first and the notifier is opened on them, then a
 * measurement is scripted or a loopback server answers it, and await() drives the coroutine to its
 * end. The results are compared in three places: the list in memory, the stored data and the
 * number of stateChanged signals. Opening again replaces the notifier, so a measurement or limit
 * has to be set after that. The last tests call the latency probe directly and through the
 * repository.
 */
#include "app/state/server_list_notifier.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QCoroTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/base/core/app_exception.h"
#include "app/state/latency_probe.h"
#include "app/state/vpn_repository.h"
#include "tests/unit/app_qt/api/await_task.h"
#include "tests/unit/app_qt/nodes/node_fixtures.h"

namespace korvanta::app {
namespace {

using namespace std::chrono_literals;
using test_support::await;
using test_support::HoldingServer;

// latencyMs keeps its default, which the tests below expect to read as -1, meaning not measured.
ServerNode node(std::string id, std::string address, int port) {
  ServerNode n;
  n.id = id;
  n.subscriptionId = "s";
  n.remark = "node " + id;
  n.address = std::move(address);
  n.port = port;
  return n;
}

std::vector<int> latencies(const std::vector<ServerNode>& nodes) {
  std::vector<int> figures;
  for (const ServerNode& n : nodes) figures.push_back(n.latencyMs);
  return figures;
}

// The notifier is a member of the derived class, so it is destroyed before the storage_ in the
// base that it was built on.
class ServerListNotifierTest : public test_support::StorageTest {
 protected:
  // Stores `count` nodes, all pointing at `port` on loopback, and opens the notifier on them.
  ServerListNotifier& open(int count, quint16 port = 9) {
    // Storage is filled before the notifier is built, since the tests expect the nodes in its
    // state without a refresh(). A second call destroys the earlier notifier, and references
    // returned before then dangle.
    std::vector<ServerNode> nodes;
    for (int i = 0; i < count; ++i) nodes.push_back(node("n" + std::to_string(i), "127.0.0.1", port));
    storage_.saveServers(nodes);
    notifier_ = std::make_unique<ServerListNotifier>(storage_);
    // Reset before connecting, so the count covers just what the test itself causes.
    published_ = 0;
    QObject::connect(notifier_.get(), &ServerListNotifier::stateChanged,
                     [this] { ++published_; });
    return *notifier_;
  }

  std::unique_ptr<ServerListNotifier> notifier_;
  int published_ = 0;
};

// Figures measured by a scripted measurement: by node id, throwing for ids not listed.
ServerListNotifier::LatencyMeasure scripted(std::map<std::string, int> figures) {
  // The node is a by-value parameter and lives in the coroutine frame, but figures belongs to the
  // lambda object. That object must therefore outlive the wait.
  return [figures](ServerNode n) -> QCoro::Task<int> {
    co_await QCoro::sleepFor(5ms);
    auto found = figures.find(n.id);
    if (found == figures.end()) throw std::runtime_error("measurement failed");
    co_return found->second;
  };
}

TEST_F(ServerListNotifierTest, ReloadsAndRemovesFromStorage) {
  ServerListNotifier& list = open(3);
  EXPECT_EQ(list.state().size(), 3u);
  storage_.saveServers({node("x", "h", 1)});
  list.refresh();
  ASSERT_EQ(list.state().size(), 1u);
  EXPECT_EQ(list.state()[0].id, "x");

  // This replaces the notifier that list refers to, so the rest of the test goes through
  // notifier_.
  open(3);
  await(notifier_->remove("n1"));
  ASSERT_EQ(notifier_->state().size(), 2u);
  EXPECT_EQ(notifier_->state()[1].id, "n2");
  EXPECT_EQ(storage_.loadServers(), notifier_->state());
  EXPECT_EQ(published_, 1);
}

TEST_F(ServerListNotifierTest, SelectWritesBothStorageEntriesAndKeepsTheList) {
  ServerListNotifier& list = open(2);
  AppSettings settings;
  // A setting unrelated to the selection: it survives only if select() changes the stored settings
  // instead of writing fresh ones.
  settings.mtu = 1300;
  storage_.saveSettings(settings);
  list.select("n1");
  EXPECT_EQ(storage_.loadSettings().selectedServerId, "n1");
  EXPECT_EQ(storage_.loadSettings().mtu, 1300);
  // The id is also kept as raw text under its own key. storedText() flushes and then reads the
  // file through a separate store, so this checks what was really written.
  EXPECT_EQ(storedText(LocalStorage::kSelectedServerIdKey), "n1");
  EXPECT_EQ(published_, 0);
}

// A figure set this way reaches storage as well as memory, unlike those from pingAll(). An id that
// is not in the list changes nothing and sends no signal.
TEST_F(ServerListNotifierTest, UpdateLatencyStoresAndPublishesKnownIdsOnly) {
  ServerListNotifier& list = open(2);
  await(list.updateLatency("n1", 42));
  EXPECT_EQ(latencies(list.state()), (std::vector<int>{-1, 42}));
  EXPECT_EQ(latencies(storage_.loadServers()), (std::vector<int>{-1, 42}));
  EXPECT_EQ(published_, 1);

  await(list.updateLatency("gone", 7));
  EXPECT_EQ(latencies(list.state()), (std::vector<int>{-1, 42}));
  EXPECT_EQ(published_, 1);
}

TEST_F(ServerListNotifierTest, PingAllKeepsAtMostTheLimitInFlight) {
  // Each answer is held for 100 ms, long enough for requests to overlap. A peak of exactly 4 shows
  // that the limit is both reached and kept, and the hold is also the lower bound for the figures.
  HoldingServer server(100);
  ServerListNotifier& list = open(24, server.port());
  list.setPingConcurrency(4);
  await(list.pingAll());
  EXPECT_EQ(server.maxOpen(), 4);
  EXPECT_EQ(server.answered(), 24);
  for (const ServerNode& n : list.state()) EXPECT_GE(n.latencyMs, 100) << n.id;
  // One signal for the whole run, not one per node.
  EXPECT_EQ(published_, 1);
  // Figures live in memory only.
  EXPECT_EQ(latencies(storage_.loadServers()), std::vector<int>(24, -1));
}

TEST_F(ServerListNotifierTest, PingAllMeasuresEveryNodeWhenTheLimitExceedsTheList) {
  HoldingServer server(50);
  ServerListNotifier& list = open(5, server.port());
  EXPECT_EQ(list.pingConcurrency(), ServerListNotifier::kDefaultPingConcurrency);
  await(list.pingAll());
  EXPECT_EQ(server.maxOpen(), 5);
  EXPECT_EQ(server.answered(), 5);
}

TEST_F(ServerListNotifierTest, ThrowingMeasurementsCountAsUnmeasured) {
  ServerListNotifier& list = open(4);
  list.setPingConcurrency(2);
  // n1 and n3 are not listed, so their measurements throw. They stay at -1, and the exception
  // neither stops the other nodes nor leaves pingAll().
  list.setLatencyMeasure(scripted({{"n0", 30}, {"n2", 10}}));
  await(list.pingAll());
  EXPECT_EQ(latencies(list.state()), (std::vector<int>{30, -1, 10, -1}));
}

TEST_F(ServerListNotifierTest, FiguresGoToTheNodesTheyMeasuredInTheListAsItIsAtTheEnd) {
  ServerListNotifier& list = open(3);
  list.setLatencyMeasure(scripted({{"n0", 1}, {"n1", 2}, {"n2", 3}}));
  // While the measurement runs, the list gains a node, loses one and changes order.
  QTimer::singleShot(1, [&] {
    // This runs after 1 ms, while the scripted measurements still wait out their 5 ms. The figures
    // must then be matched by id: n2 gets 3, n1 gets 2, the new x stays at -1 and the figure of
    // the removed n0 is dropped. Matching by position would give 1, 2, 3.
    storage_.saveServers({node("x", "h", 1), node("n2", "127.0.0.1", 9), node("n1", "127.0.0.1", 9)});
    list.refresh();
  });
  await(list.pingAll());
  ASSERT_EQ(list.state().size(), 3u);
  EXPECT_EQ(list.state()[0].id, "x");
  EXPECT_EQ(latencies(list.state()), (std::vector<int>{-1, 3, 2}));
}

TEST_F(ServerListNotifierTest, PingAllOfAnEmptyListPublishesNothing) {
  ServerListNotifier& list = open(0);
  await(list.pingAll());
  EXPECT_EQ(published_, 0);
}

TEST_F(ServerListNotifierTest, SelectFastestPicksAndStoresTheLowestFigure) {
  ServerListNotifier& list = open(3);
  // n1 throws and stays at -1, which is numerically the lowest value but must not win over 15.
  list.setLatencyMeasure(scripted({{"n0", 90}, {"n2", 15}}));
  const std::optional<ServerNode> fastest = await(list.selectFastest());
  ASSERT_TRUE(fastest.has_value());
  EXPECT_EQ(fastest->id, "n2");
  EXPECT_EQ(fastest->latencyMs, 15);
  EXPECT_EQ(storage_.loadSettings().selectedServerId, "n2");
  EXPECT_EQ(storedText(LocalStorage::kSelectedServerIdKey), "n2");
}

TEST_F(ServerListNotifierTest, SelectFastestSelectsNothingWhenNoNodeIsMeasured) {
  // Covers both an empty list and three nodes whose measurements all throw. Storage is shared by
  // the two rounds, so a selection written in the first would show in the second.
  for (int count : {0, 3}) {
    SCOPED_TRACE(count);
    ServerListNotifier& list = open(count);
    list.setLatencyMeasure(scripted({}));
    EXPECT_EQ(await(list.selectFastest()), std::nullopt);
    EXPECT_EQ(storage_.loadSettings().selectedServerId, std::nullopt);
    EXPECT_EQ(storedText(LocalStorage::kSelectedServerIdKey), std::nullopt);
  }
}

// A real measurement that notes what it was given and answers 100 + the position of each
// node in its call; or fails the way `failure` says.
struct RealCalls {
  std::vector<std::vector<std::string>> ids;
  std::vector<std::string> urls;
  enum class Failure { none, throws, wrongCount } failure = Failure::none;

  ServerListNotifier::RealLatencyMeasure measure() {
    // The lambda holds a pointer to this object, so the object must outlive any call made through
    // a notifier. Ids and url are noted before a failure is acted out, so failed calls are counted
    // too.
    return [this](std::vector<ServerNode> nodes, std::string url) -> QCoro::Task<std::vector<int>> {
      co_await QCoro::sleepFor(5ms);
      std::vector<std::string> called;
      for (const ServerNode& n : nodes) called.push_back(n.id);
      ids.push_back(called);
      urls.push_back(url);
      if (failure == Failure::throws) throw std::runtime_error("core missing");
      std::vector<int> figures;
      for (std::size_t i = 0; i < nodes.size(); ++i) figures.push_back(100 + static_cast<int>(i));
      // One figure too few: two for three nodes, or an empty list for a single node.
      if (failure == Failure::wrongCount) figures.pop_back();
      co_return figures;
    };
  }
};

TEST_F(ServerListNotifierTest, RealModeMeasuresCoreNodesInOneCallAndOpenVpnNodesByTcp) {
  std::vector<ServerNode> nodes;
  for (int i = 0; i < 4; ++i) nodes.push_back(node("n" + std::to_string(i), "127.0.0.1", 9));
  // Takes n1 out of the core's call, so the core sees n0, n2 and n3 and answers 100, 101 and 102,
  // while n1 gets 7 from the scripted TCP measurement.
  nodes[1].protocol = VpnProtocol::openvpn;
  storage_.saveServers(nodes);
  storage_.saveSettings(AppSettings{}.copyWith({.latencyTestUrl = "http://127.0.0.1:1/204"}));
  ServerListNotifier list(storage_);
  list.setLatencyMeasure(scripted({{"n0", 5}, {"n1", 7}, {"n2", 9}, {"n3", 11}}));
  EXPECT_EQ(list.latencyMode(), LatencyMode::tcp) << "real needs a real measurement";

  RealCalls real;
  list.setRealLatencyMeasure(real.measure());
  EXPECT_EQ(list.latencyMode(), LatencyMode::real) << "real is the stored default";
  await(list.pingAll());
  EXPECT_EQ(latencies(list.state()), (std::vector<int>{100, 7, 101, 102}));
  ASSERT_EQ(real.ids.size(), 1u);
  EXPECT_EQ(real.ids[0], (std::vector<std::string>{"n0", "n2", "n3"}));
  EXPECT_EQ(real.urls[0], "http://127.0.0.1:1/204");

  // A single node is position 0 of its own call, hence 100. Of these three pings only this one
  // reaches the core, which brings the number of calls to 2.
  EXPECT_EQ(await(list.pingServer(nodes[3])), 100);
  EXPECT_EQ(await(list.pingServer(nodes[1])), 7);
  EXPECT_EQ(await(list.pingServer(nodes[3], LatencyMode::tcp)), 11);
  EXPECT_EQ(real.ids.size(), 2u);

  // The stored choice of tcp, or tcp asked for, leaves the core alone.
  await(list.pingAll(LatencyMode::tcp));
  EXPECT_EQ(latencies(list.state()), (std::vector<int>{5, 7, 9, 11}));
  // The mode is read from the stored settings when asked for, so the open notifier follows this
  // change without a refresh().
  storage_.saveSettings(storage_.loadSettings().copyWith({.latencyMode = "tcp"}));
  EXPECT_EQ(list.latencyMode(), LatencyMode::tcp);
  await(list.pingAll());
  EXPECT_EQ(real.ids.size(), 2u);
}

TEST_F(ServerListNotifierTest, ARealMeasurementThatGoesWrongFailsItsNodes) {
  for (const auto failure : {RealCalls::Failure::throws, RealCalls::Failure::wrongCount}) {
    SCOPED_TRACE(static_cast<int>(failure));
    ServerListNotifier& list = open(3);
    RealCalls real;
    real.failure = failure;
    list.setRealLatencyMeasure(real.measure());
    await(list.pingAll());
    // With a wrong count the figures cannot be matched to nodes, so all three fail, although two
    // figures did arrive.
    EXPECT_EQ(latencies(list.state()), std::vector<int>(3, ServerNode::kLatencyFailed));
    EXPECT_EQ(await(list.pingServer(list.state()[0])), ServerNode::kLatencyFailed);
  }
}

TEST(LatencyProbeTest, ASilentServerIsCutOffAtTheResponseTimeOut) {
  HoldingServer silent(-1);
  // The first limit is for connecting, the second for the response. The connection succeeds and
  // the wait ends at 300 ms, so the result is the time that passed and not a failure value.
  const int figure = await(measureLatency("127.0.0.1", silent.port(), {30s, 300ms}));
  EXPECT_GE(figure, 300);
  EXPECT_LT(figure, 30000);
}

// A node that never accepted the connection is unreachable, however quickly that was
// known: a refused port or a name that does not resolve must not look like a fast node.
TEST(LatencyProbeTest, NoConnectionGivesUnreachableWithoutFailing) {
  test_support::ensureCoreApplication();
  const std::string refused = test_support::refusedBaseUrl();
  // Takes the digits after the last colon; stoi stops at the first character that is not a digit.
  const int refusedPort = std::stoi(refused.substr(refused.rfind(':') + 1));
  struct Case {
    const char* name;
    std::string address;
    // An int, so that ports outside the valid range reach the probe unchanged; as a quint16, 70000
    // would wrap to 4464.
    int port;
  };
  const Case cases[] = {
      {"refused", "127.0.0.1", refusedPort},
      {"name not found", "no such host.invalid", 80},
      {"empty address", "", 80},
      {"port zero", "127.0.0.1", 0},
      {"port too large", "127.0.0.1", 70000},
      {"negative port", "::1", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(await(measureLatency(c.address, c.port, {30s, 30s})), kUnreachable);
  }
}

// The 120 ms hold shows up in the figure, and one answered request shows that a ping measures
// once.
TEST(LatencyProbeTest, TheRepositoryMeasuresThroughTheProbe) {
  HoldingServer server(120);
  LocalStorage storage;
  VpnRepository repo(storage);
  EXPECT_GE(await(repo.pingServer(node("a", "127.0.0.1", server.port()))), 120);
  EXPECT_EQ(server.answered(), 1);
}

}  // namespace
}  // namespace korvanta::app
