#pragma once
// One latency measurement of a node: the time an HTTP GET to http://address:port/ takes
// until the answer's head arrives, fails or times out. Once the node has accepted the
// connection, whatever it answers (or not) gives the figure; a measurement that never got
// a connection (name not found, refused, unreachable, connect time-out) gives -1, so a
// dead node never looks fast.
#include <QCoroTask>
#include <chrono>
#include <string>

namespace korvanta::app {

struct LatencyProbeTimeouts {
  std::chrono::milliseconds connect{5000};   // resolving the name and connecting
  std::chrono::milliseconds response{5000};  // from the request to the answer's head
};

// Elapsed whole milliseconds, or -1 (kUnreachable). Never throws.
inline constexpr int kUnreachable = -1;
QCoro::Task<int> measureLatency(std::string address, int port, LatencyProbeTimeouts timeouts = {});

}  // namespace korvanta::app
