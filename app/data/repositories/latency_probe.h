#pragma once
// One latency measurement of a node: the time an HTTP GET to http://address:port/ takes
// until the answer's head arrives, fails or times out. The outcome itself is not looked at:
// a refused connection gives a small figure, an unreachable host about the connect limit.
#include <QCoroTask>
#include <chrono>
#include <string>

namespace korvanta::app {

struct LatencyProbeTimeouts {
  std::chrono::milliseconds connect{5000};   // resolving the name and connecting
  std::chrono::milliseconds response{5000};  // from the request to the answer's head
};

// Elapsed whole milliseconds. Never throws.
QCoro::Task<int> measureLatency(std::string address, int port, LatencyProbeTimeouts timeouts = {});

}  // namespace korvanta::app
