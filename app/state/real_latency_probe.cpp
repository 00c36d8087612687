/*
 * Turns a list of nodes into one figure per node by sending real requests through a temporary core
 * process. The outbounds that fit are cut into batches; each batch reserves ports, builds a
 * config, starts a core, runs its requests and stops the core. Figures are carried by position at
 * every stage, so the order of outbounds, ports and results must stay aligned. The outside effects
 * sit behind the hooks, and the batch logic itself touches neither processes nor sockets.
 */
#include "app/state/real_latency_probe.h"

#include <QHostAddress>
#include <QTcpServer>
#include <utility>

#include "app/base/nodes/batch_ranges.h"
#include "app/base/vpn/latency_batch_config.h"
#include "app/state/latency_core.h"
#include "app/state/proxied_request_timing.h"

namespace korvanta::app {
namespace {

// Remembers the grace period because stop() in the interface takes no argument.
class ProcessCore : public LatencyCore {
 public:
  ProcessCore(std::filesystem::path coreFile, std::chrono::milliseconds grace)
      : run_(std::move(coreFile)), grace_(grace) {}
  LatencyCoreRun& run() { return run_; }
  QCoro::Task<> stop() override { return run_.stop(grace_); }

 private:
  LatencyCoreRun run_;
  std::chrono::milliseconds grace_;
};

QCoro::Task<std::shared_ptr<LatencyCore>> startProcessCore(std::filesystem::path coreFile,
                                                           RealLatencyLimits limits, Json config,
                                                           std::vector<quint16> ports) {
  auto core = std::make_shared<ProcessCore>(std::move(coreFile), limits.stopGrace);
  auto starting = core->run().start(config, std::move(ports), limits.listenTimeout);
  const bool up = co_await std::move(starting);
  if (up) co_return core;
  // A start that reports failure may still have left something to end, so the core is stopped
  // before null is returned.
  auto stopping = core->stop();
  co_await std::move(stopping);
  co_return std::shared_ptr<LatencyCore>();
}

std::vector<quint16> reserveLoopbackPorts(std::size_t count) {
  // Held open together so that the ports are distinct, then released for the core.
  std::vector<std::unique_ptr<QTcpServer>> holders;
  std::vector<quint16> ports;
  for (std::size_t i = 0; i < count; ++i) {
    auto holder = std::make_unique<QTcpServer>();
    // Port 0 lets the system choose a free port. The first failure ends the loop, and the shorter
    // list tells the caller that the reservation fell short.
    if (!holder->listen(QHostAddress(QHostAddress::LocalHost), 0)) break;
    ports.push_back(holder->serverPort());
    holders.push_back(std::move(holder));
  }
  return ports;
}

// One batch's requests: workers take the next port until none is left, so the number of
// workers is the number of requests in flight.
struct BatchRequests {
  std::vector<quint16> ports;
  std::vector<int> figures;
  std::size_t next = 0;
  std::function<QCoro::Task<int>(quint16)> timeRequest;
};

// The shared pointer keeps the batch alive for as long as a worker is suspended. Nothing is
// locked: reading and advancing the position happen without a suspension in between, so workers on
// one thread cannot take the same port. A failed request costs its own figure and the worker goes
// on.
QCoro::Task<> requestWorker(std::shared_ptr<BatchRequests> batch) {
  while (batch->next < batch->ports.size()) {
    const std::size_t index = batch->next++;
    int figure = ServerNode::kLatencyFailed;
    try {
      auto timing = batch->timeRequest(batch->ports[index]);
      figure = co_await std::move(timing);
    } catch (...) {
      figure = ServerNode::kLatencyFailed;
    }
    batch->figures[index] = figure;
  }
}

// Figures for the outbounds of one batch (all of which fit a batch).
QCoro::Task<std::vector<int>> measureBatch(std::vector<Json> outbounds, RealLatencyHooks hooks,
                                           RealLatencyLimits limits) {
  const std::size_t count = outbounds.size();
  std::vector<int> failed(count, ServerNode::kLatencyFailed);
  const std::vector<quint16> ports = hooks.reservePorts(count);
  // Each outbound needs a port of its own, so a short reservation fails the whole batch before a
  // core is started.
  if (ports.size() != count) co_return failed;
  std::vector<LatencyBatchEntry> entries;
  entries.reserve(count);
  // Outbound i is bound to port i, which is what lets figure i be read back as the result of
  // outbound i.
  for (std::size_t i = 0; i < count; ++i) entries.push_back({std::move(outbounds[i]), ports[i]});
  const Json config = buildLatencyBatchConfig(entries);
  auto starting = hooks.startCore(config, ports);
  std::shared_ptr<LatencyCore> core = co_await std::move(starting);
  if (!core) co_return failed;

  auto batch = std::make_shared<BatchRequests>();
  batch->ports = ports;
  batch->figures = failed;
  batch->timeRequest = hooks.timeRequest;
  // A concurrency of zero or less still gives one worker, and there are never more workers than
  // requests: 3 outbounds with a limit of 8 get 3 workers.
  const std::size_t workers = std::min(count, static_cast<std::size_t>(std::max(1, limits.concurrency)));
  std::vector<QCoro::Task<>> running;
  running.reserve(workers);
  // A QCoro task starts running when it is called, so the first requests are all under way before
  // the loop below waits for one of them.
  for (std::size_t i = 0; i < workers; ++i) running.push_back(requestWorker(batch));
  // The core must outlive the requests that cross it, so it is stopped only after the last worker
  // has ended.
  for (const QCoro::Task<>& worker : running) co_await worker;
  auto stopping = core->stop();
  co_await std::move(stopping);
  co_return batch->figures;
}

}  // namespace

RealLatencyHooks processRealLatencyHooks(std::filesystem::path coreFile, QUrl testUrl,
                                         RealLatencyLimits limits) {
  RealLatencyHooks hooks;
  // The hooks capture by value, so they stay usable after this function's arguments are gone.
  hooks.startCore = [coreFile, limits](Json config, std::vector<quint16> ports) {
    return startProcessCore(coreFile, limits, std::move(config), std::move(ports));
  };
  hooks.timeRequest = [testUrl, timeout = limits.requestTimeout](quint16 port) {
    return timeRequestThroughSocks(port, testUrl, timeout);
  };
  hooks.reservePorts = reserveLoopbackPorts;
  return hooks;
}

QCoro::Task<std::vector<int>> measureThroughNodes(std::vector<Json> outbounds, RealLatencyHooks hooks,
                                                  RealLatencyLimits limits) {
  std::vector<int> figures(outbounds.size(), ServerNode::kLatencyFailed);
  // Positions of the outbounds a core can carry; the others keep their failure.
  std::vector<std::size_t> carried;
  for (std::size_t i = 0; i < outbounds.size(); ++i)
    if (fitsLatencyBatch(outbounds[i])) carried.push_back(i);
  for (const auto& [begin, end] : batchRanges(carried.size(), limits.batchSize)) {
    std::vector<Json> batch;
    for (std::size_t k = begin; k < end; ++k) batch.push_back(outbounds[carried[k]]);
    auto measuring = measureBatch(std::move(batch), hooks, limits);
    const std::vector<int> measured = co_await std::move(measuring);
    // Maps a place in the batch back to the caller's order. If outbound 2 of 5 does not fit,
    // carried is {0, 1, 3, 4}, and for the range from 2 up to 4 measured[0] goes to figures[3].
    for (std::size_t k = begin; k < end; ++k) figures[carried[k]] = measured[k - begin];
  }
  co_return figures;
}

QCoro::Task<std::vector<int>> measureNodesThroughCore(std::filesystem::path coreFile,
                                                      std::vector<ServerNode> nodes,
                                                      std::string testUrl,
                                                      RealLatencyLimits limits) {
  const QUrl url(QString::fromStdString(testUrl), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Checked before a core is started. A bare host name without a scheme is parsed as a path, has
  // an empty host and is refused here.
  if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
    co_return std::vector<int>(nodes.size(), ServerNode::kLatencyFailed);
  std::vector<Json> outbounds;
  outbounds.reserve(nodes.size());
  for (ServerNode& node : nodes) outbounds.push_back(std::move(node.outbound));
  RealLatencyHooks hooks = processRealLatencyHooks(std::move(coreFile), url, limits);
  auto measuring = measureThroughNodes(std::move(outbounds), std::move(hooks), limits);
  std::vector<int> figures = co_await std::move(measuring);
  co_return figures;
}

}  // namespace korvanta::app
