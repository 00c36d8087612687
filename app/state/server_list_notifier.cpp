/*
 * Keeps the node list in memory beside the stored one and measures the latency of its nodes. A new
 * list goes through publish, which replaces it whole and then emits stateChanged. Removing a node
 * or updating one latency writes to storage first and then changes the list, whereas pingAll puts
 * its figures only into the list in memory. Measuring is done by two replaceable functions, one
 * for direct connections and an optional one that goes through the core.
 */
#include "app/state/server_list_notifier.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

#include "app/base/nodes/server_grouping.h"
#include "app/state/latency_probe.h"
#include "app/state/vpn_repository.h"

namespace korvanta::app {
namespace {

// One pingAll: the nodes as they were when it started and a figure per position.
struct PingRun {
  std::vector<ServerNode> nodes;
  std::vector<int> figures;
  std::size_t next = 0;
  ServerListNotifier::LatencyMeasure measure;
};

// Takes the next unmeasured position until none is left, so that the number of workers
// is the number of measurements in flight.
QCoro::Task<> pingWorker(std::shared_ptr<PingRun> run) {
  while (run->next < run->nodes.size()) {
    const std::size_t index = run->next++;
    int figure = ServerNode::kLatencyUnmeasured;
    try {
      figure = co_await run->measure(run->nodes[index]);
    } catch (...) {
      figure = ServerNode::kLatencyUnmeasured;
    }
    run->figures[index] = figure;
  }
}

QCoro::Task<int> probeNode(ServerNode node) {
  // measureLatency takes the address by value, so its task does not depend on this node, which is
  // gone once the function returns.
  return measureLatency(std::move(node.address), node.port);
}

// Whether real mode measures this node through the core; OpenVPN nodes have no outbound.
bool measuredThroughCore(const ServerNode& node) { return node.protocol != VpnProtocol::openvpn; }

// The real measurement of `nodes`; a failure of the whole call fails every node.
QCoro::Task<std::vector<int>> measureReal(ServerListNotifier::RealLatencyMeasure measure,
                                          std::vector<ServerNode> nodes, std::string testUrl) {
  const std::size_t count = nodes.size();
  std::vector<int> figures;
  try {
    auto measuring = measure(std::move(nodes), std::move(testUrl));
    figures = co_await std::move(measuring);
  } catch (...) {
    figures.clear();
  }
  // Covers both a throw and a result of the wrong length. Callers index the result by node
  // position without checking, so it must hold exactly one figure per node.
  if (figures.size() != count) figures.assign(count, ServerNode::kLatencyFailed);
  co_return figures;
}

}  // namespace

ServerListNotifier::ServerListNotifier(LocalStorage& storage, QObject* parent)
    : QObject(parent), storage_(storage), state_(storage.loadServers()), measure_(probeNode) {}

void ServerListNotifier::publish(std::vector<ServerNode> nodes) {
  state_ = std::move(nodes);
  emit stateChanged();
}

void ServerListNotifier::refresh() { publish(storage_.loadServers()); }

QCoro::Task<> ServerListNotifier::remove(std::string id) {
  VpnRepository repository(storage_);
  co_await repository.deleteServer(std::move(id));
  refresh();
}

void ServerListNotifier::select(const std::string& id) {
  // The selection is written both under its own key and inside the settings. The node list is
  // untouched, so stateChanged is not emitted here.
  storage_.setSelectedServerId(id);
  storage_.saveSettings(storage_.loadSettings().copyWith({.selectedServerId = id}));
}

void ServerListNotifier::setPingConcurrency(int limit) { pingConcurrency_ = std::max(1, limit); }

void ServerListNotifier::setLatencyMeasure(LatencyMeasure measure) {
  // An empty function restores the built-in TCP probe. A pingAll already running keeps the measure
  // it copied at its start.
  measure_ = measure ? std::move(measure) : LatencyMeasure(probeNode);
}

void ServerListNotifier::setRealLatencyMeasure(RealLatencyMeasure measure) {
  realMeasure_ = std::move(measure);
}

LatencyMode ServerListNotifier::latencyMode() const {
  // Without a real measure the stored mode has no effect.
  if (!realMeasure_) return LatencyMode::tcp;
  return latencyModeFromId(storage_.loadSettings().latencyMode);
}

QCoro::Task<> ServerListNotifier::pingAll() { return pingAll(latencyMode()); }

QCoro::Task<> ServerListNotifier::pingAll(LatencyMode mode) {
  if (state_.empty()) co_return;
  // Asking for real mode without a real measure sends every node down the TCP path.
  const bool real = mode == LatencyMode::real && realMeasure_;
  auto run = std::make_shared<PingRun>();
  std::vector<ServerNode> throughCore;
  // In real mode, two other nodes and one OpenVPN node split into two for the core and one for the
  // TCP workers.
  for (const ServerNode& node : state_)
    (real && measuredThroughCore(node) ? throughCore : run->nodes).push_back(node);
  run->figures.assign(run->nodes.size(), ServerNode::kLatencyUnmeasured);
  run->measure = measure_;

  // Both kinds at once: the TCP workers start here, the real batches meanwhile.
  const std::size_t workers =
      std::min(run->nodes.size(), static_cast<std::size_t>(pingConcurrency_));
  std::vector<QCoro::Task<>> running;
  running.reserve(workers);
  // These tasks run as soon as they are created. The concurrency limit applies to them alone, not
  // to the requests made through the core.
  for (std::size_t i = 0; i < workers; ++i) running.push_back(pingWorker(run));
  std::vector<int> realFigures;
  if (!throughCore.empty()) {
    auto measuring = measureReal(realMeasure_, throughCore, storage_.loadSettings().latencyTestUrl);
    realFigures = co_await std::move(measuring);
  }
  // A figure is final only when its worker has ended, so they are read after all workers are done.
  for (const QCoro::Task<>& worker : running) co_await worker;

  // The list may have changed meanwhile: each figure goes to the node it measured, and a
  // node removed since gets none.
  std::unordered_map<std::string, int> figureOf;
  figureOf.reserve(run->nodes.size() + throughCore.size());
  for (std::size_t i = 0; i < run->nodes.size(); ++i) figureOf.emplace(run->nodes[i].id, run->figures[i]);
  for (std::size_t i = 0; i < throughCore.size(); ++i) figureOf.emplace(throughCore[i].id, realFigures[i]);
  // Copied after the last wait: nothing suspends between here and publish, so no change made to
  // the list meanwhile is lost.
  std::vector<ServerNode> fresh = state_;
  for (ServerNode& node : fresh)
    if (const auto found = figureOf.find(node.id); found != figureOf.end()) node.latencyMs = found->second;
  publish(std::move(fresh));
}

QCoro::Task<> ServerListNotifier::updateLatency(std::string id, int latencyMs) {
  VpnRepository repository(storage_);
  co_await repository.updateServerLatency(id, latencyMs);
  // Looked up only after the wait, because the list may have been replaced during it. For an id no
  // longer listed, the storage call has been made but nothing is published.
  auto found =
      std::find_if(state_.begin(), state_.end(), [&](const ServerNode& n) { return n.id == id; });
  if (found == state_.end()) co_return;
  std::vector<ServerNode> copy = state_;
  copy[static_cast<std::size_t>(found - state_.begin())].latencyMs = latencyMs;
  publish(std::move(copy));
}

QCoro::Task<std::optional<ServerNode>> ServerListNotifier::selectFastest() {
  co_await pingAll();
  // pingAll has published by now, so the ranking uses the fresh figures.
  const std::vector<ServerNode> ranked = rankedByLatency(state_);
  // A negative latency is a marker and not a time. With one in front there is no winner, and the
  // earlier selection stays.
  if (ranked.empty() || ranked.front().latencyMs < 0) co_return std::nullopt;
  select(ranked.front().id);
  co_return ranked.front();
}

QCoro::Task<int> ServerListNotifier::pingServer(ServerNode node) {
  return pingServer(std::move(node), latencyMode());
}

QCoro::Task<int> ServerListNotifier::pingServer(ServerNode node, LatencyMode mode) {
  if (mode == LatencyMode::real && realMeasure_ && measuredThroughCore(node)) {
    std::vector<ServerNode> one;
    one.push_back(std::move(node));
    auto measuring = measureReal(realMeasure_, std::move(one), storage_.loadSettings().latencyTestUrl);
    const std::vector<int> figures = co_await std::move(measuring);
    // There is exactly one figure, since measureReal fills in a failure when the measurement gives
    // none.
    co_return figures.front();
  }
  // The figure is only returned, neither stored nor published. An exception from the measure
  // reaches the caller here, whereas pingAll turns it into an unmeasured figure.
  auto measuring = measure_(std::move(node));
  const int figure = co_await std::move(measuring);
  co_return figure;
}

}  // namespace korvanta::app
