#pragma once
// Latency measured through the nodes themselves: one Xray core carries a batch of nodes,
// each behind a SOCKS inbound of its own on loopback, and a small GET to a test page goes
// through every inbound. The figure is that request's time alone, not the core's start.
#include <QCoroTask>
#include <QUrl>
#include <QtGlobal>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/core/json.h"
#include "app/base/models/server_node.h"

namespace korvanta::app {

struct RealLatencyLimits {
  std::size_t batchSize = 64;  // nodes per core start
  int concurrency = 8;         // requests in flight at once
  std::chrono::milliseconds listenTimeout{5000};
  std::chrono::milliseconds requestTimeout{5000};
  std::chrono::milliseconds stopGrace{1000};
};

// A core serving one batch.
class LatencyCore {
 public:
  virtual ~LatencyCore() = default;
  // Ends the core and waits until it has.
  virtual QCoro::Task<> stop() = 0;
};

// What a measurement needs from the outside; tests replace it.
struct RealLatencyHooks {
  // Starts a core on `config` and waits until `ports` listen; null (with nothing left
  // running) when it did not come up.
  std::function<QCoro::Task<std::shared_ptr<LatencyCore>>(Json config, std::vector<quint16> ports)>
      startCore;
  // Times the test request through the inbound on `port`: milliseconds or a
  // ServerNode::kLatency* failure.
  std::function<QCoro::Task<int>(quint16 port)> timeRequest;
  // `count` distinct loopback ports free right now; fewer when they cannot be had.
  std::function<std::vector<quint16>(std::size_t count)> reservePorts;
};

// The real hooks: the core program `coreFile` as a child process, the GET to `testUrl`.
RealLatencyHooks processRealLatencyHooks(std::filesystem::path coreFile, QUrl testUrl,
                                         RealLatencyLimits limits = {});

// One figure per outbound, in order: milliseconds, ServerNode::kLatencyTimedOut or
// ServerNode::kLatencyFailed (also for an outbound the core cannot carry, and for a whole
// batch whose core did not come up). Batches run one after another, each core stopped
// before the next starts; within a batch at most `limits.concurrency` requests run.
QCoro::Task<std::vector<int>> measureThroughNodes(std::vector<Json> outbounds, RealLatencyHooks hooks,
                                                  RealLatencyLimits limits = {});

// measureThroughNodes over the nodes' outbounds with the real hooks; an unusable test URL
// fails every node.
QCoro::Task<std::vector<int>> measureNodesThroughCore(std::filesystem::path coreFile,
                                                      std::vector<ServerNode> nodes,
                                                      std::string testUrl,
                                                      RealLatencyLimits limits = {});

}  // namespace korvanta::app
