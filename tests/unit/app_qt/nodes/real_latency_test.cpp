// The batching of real latency measurements, with the core and the requests replaced:
// which outbounds go to which core, how many cores and requests run at once, and where
// each figure lands.
#include "app/state/real_latency_probe.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/unit/app_qt/api/await_task.h"
#include "tests/unit/app_qt/nodes/node_fixtures.h"

namespace korvanta::app {
namespace {

using namespace std::chrono_literals;
using test_support::await;

// An outbound that names its position, so a figure can say which node it crossed.
Json markedOutbound(int marker) {
  // The tag is the same for all nodes, so a batch config must give its outbounds tags of their own
  // before markersByPort() can tell them apart. The marker is what stays distinct.
  return Json{{"tag", "proxy"}, {"protocol", "vless"}, {"settings", Json{{"marker", marker}}}};
}

// The marker of the outbound the inbound on each port is routed to.
std::map<quint16, int> markersByPort(const Json& config) {
  // Follows a port back to its node: inbound port to inbound tag, tag to routing rule, rule to
  // outbound tag, outbound to marker. A repeated outbound tag would keep the last marker, and at()
  // throws for an inbound without a rule or a rule that names no listed outbound.
  std::map<std::string, int> markerOfOutbound;
  for (const Json& outbound : config["outbounds"])
    markerOfOutbound[outbound["tag"]] = outbound["settings"]["marker"];
  std::map<std::string, std::string> route;
  for (const Json& rule : config["routing"]["rules"]) route[rule["inboundTag"][0]] = rule["outboundTag"];
  std::map<quint16, int> markers;
  for (const Json& inbound : config["inbounds"])
    markers[inbound["port"].get<quint16>()] = markerOfOutbound.at(route.at(inbound["tag"]));
  return markers;
}

// Cores and requests that keep count; a request's figure is 1000 + the marker of the node
// behind its port.
struct FakeWorld : std::enable_shared_from_this<FakeWorld> {
  std::vector<std::size_t> batchSizes;
  int coresRunning = 0;
  int maxCoresRunning = 0;
  int coresStopped = 0;
  int inFlight = 0;
  int maxInFlight = 0;
  int requests = 0;
  std::map<quint16, int> markers;
  // Counts upwards across batches, so a port left in markers by an earlier core is not handed out
  // again in these tests.
  quint16 nextPort = 30000;
  std::set<std::size_t> failingStarts;  // by batch number
  std::set<int> throwingMarkers;
  bool shortOfPorts = false;

  class Core : public LatencyCore {
   public:
    explicit Core(std::shared_ptr<FakeWorld> world) : world_(std::move(world)) {}
    // The core counts as running until the wait is over, so coresRunning returns to 0 only if the
    // stop is awaited to its end.
    QCoro::Task<> stop() override {
      co_await QCoro::sleepFor(2ms);
      --world_->coresRunning;
      ++world_->coresStopped;
    }

   private:
    std::shared_ptr<FakeWorld> world_;
  };

  // The world and config come in by value, so the coroutine frame owns them across the wait. The
  // batch number is the count of earlier starts, read before this one is added, so the first is 0.
  // A failing start still shows in batchSizes, but it never counts as running and yields a null
  // core.
  static QCoro::Task<std::shared_ptr<LatencyCore>> start(std::shared_ptr<FakeWorld> world, Json config) {
    const std::size_t batch = world->batchSizes.size();
    world->batchSizes.push_back(config["inbounds"].size());
    co_await QCoro::sleepFor(2ms);
    if (world->failingStarts.count(batch)) co_return std::shared_ptr<LatencyCore>();
    for (const auto& [port, marker] : markersByPort(config)) world->markers[port] = marker;
    world->maxCoresRunning = std::max(world->maxCoresRunning, ++world->coresRunning);
    co_return std::make_shared<Core>(world);
  }

  static QCoro::Task<int> request(std::shared_ptr<FakeWorld> world, quint16 port) {
    ++world->requests;
    world->maxInFlight = std::max(world->maxInFlight, ++world->inFlight);
    co_await QCoro::sleepFor(3ms);
    // Counted down before the lookup and the throw, so a failing request leaves inFlight balanced.
    --world->inFlight;
    const int marker = world->markers.at(port);
    if (world->throwingMarkers.count(marker)) throw std::runtime_error("request failed");
    co_return 1000 + marker;
  }

  RealLatencyHooks hooks() {
    // shared_from_this() needs a world that a shared_ptr already owns, as make_shared gives in the
    // tests. The hooks then share that ownership.
    auto self = shared_from_this();
    RealLatencyHooks h;
    h.startCore = [self](Json config, std::vector<quint16>) { return start(self, std::move(config)); };
    h.timeRequest = [self](quint16 port) { return request(self, port); };
    h.reservePorts = [self](std::size_t count) {
      std::vector<quint16> ports;
      // With shortOfPorts set the list comes back one short, such as 3 ports for a batch of 4.
      for (std::size_t i = 0; i < count - (self->shortOfPorts ? 1 : 0); ++i) ports.push_back(self->nextPort++);
      return ports;
    };
    return h;
  }
};

// Unfit outbounds take no place in a batch: of 150 nodes the ten at 0, 15 and so on up to 135 drop
// out, and the remaining 140 split into 64, 64 and 12.
TEST(RealLatencyBatches, OneCoreAtATimeEachWithinTheBatchAndRequestLimits) {
  test_support::ensureCoreApplication();
  const struct {
    const char* name;
    int nodes;
    int unfit_every;  // every n-th outbound is not one a core can carry; 0: none
    RealLatencyLimits limits;
    std::vector<std::size_t> batches;
    int maxInFlight;
  } cases[] = {
      {"three batches", 150, 15, {.batchSize = 64, .concurrency = 8}, {64, 64, 12}, 8},
      {"fewer nodes than requests allowed", 5, 0, {.batchSize = 64, .concurrency = 8}, {5}, 5},
      {"small limits", 20, 0, {.batchSize = 7, .concurrency = 3}, {7, 7, 6}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Json> outbounds;
    for (int i = 0; i < c.nodes; ++i)
      outbounds.push_back(c.unfit_every && i % c.unfit_every == 0 ? Json::array() : markedOutbound(i));
    auto world = std::make_shared<FakeWorld>();
    const std::vector<int> figures = await(measureThroughNodes(outbounds, world->hooks(), c.limits));

    EXPECT_EQ(world->batchSizes, c.batches);
    EXPECT_EQ(world->maxCoresRunning, 1);
    EXPECT_EQ(world->coresRunning, 0);
    EXPECT_EQ(world->coresStopped, static_cast<int>(c.batches.size()));
    EXPECT_EQ(world->maxInFlight, c.maxInFlight);
    ASSERT_EQ(figures.size(), outbounds.size());
    // A figure of 1000 + i at position i shows that leaving out unfit nodes did not shift the
    // others' results.
    for (int i = 0; i < c.nodes; ++i) {
      const bool unfit = c.unfit_every && i % c.unfit_every == 0;
      EXPECT_EQ(figures[i], unfit ? ServerNode::kLatencyFailed : 1000 + i) << "node " << i;
    }
  }
}

TEST(RealLatencyBatches, AFailedCorePortsOrRequestFailOnlyTheirOwnNodes) {
  test_support::ensureCoreApplication();
  const RealLatencyLimits limits{.batchSize = 4, .concurrency = 2};
  std::vector<Json> outbounds;
  for (int i = 0; i < 10; ++i) outbounds.push_back(markedOutbound(i));

  auto world = std::make_shared<FakeWorld>();
  // The ten nodes form batches 0-3, 4-7 and 8-9. Batch 1 gets no core, so nodes 4 to 7 fail
  // without a request; node 9's request is sent and throws. That makes 4 + 2 = 6 requests.
  world->failingStarts = {1};
  world->throwingMarkers = {9};
  const std::vector<int> figures = await(measureThroughNodes(outbounds, world->hooks(), limits));
  const int failed = ServerNode::kLatencyFailed;
  EXPECT_EQ(figures, (std::vector<int>{1000, 1001, 1002, 1003, failed, failed, failed, failed, 1008, failed}));
  EXPECT_EQ(world->requests, 6) << "no request goes to a core that did not come up";
  EXPECT_EQ(world->coresRunning, 0);

  auto starved = std::make_shared<FakeWorld>();
  // Batches of 4, 4 and 2 get 3, 3 and 1 ports, so all ten nodes fail before a start is recorded.
  starved->shortOfPorts = true;
  EXPECT_EQ(await(measureThroughNodes(outbounds, starved->hooks(), limits)),
            std::vector<int>(10, failed));
  EXPECT_TRUE(starved->batchSizes.empty()) << "no core starts without a port per node";
}

}  // namespace
}  // namespace korvanta::app
