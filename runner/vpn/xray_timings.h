#pragma once

// Every wait of the Xray backend in one place, so unit tests can shrink them. The
// defaults are the real values.

#include <cstdint>

namespace korvanta {

struct XrayTimings {
  // Start: how long to wait for the core's tunnel device, polling the link list.
  std::uint32_t stabiliseMs = 3000;
  // A link list is one netlink dump; every millisecond the core may be up is one the
  // user waits.
  std::uint32_t stabilisePollMs = 1;
  // SetupTunnel: a device that is "not found" yet is looked for again.
  std::uint32_t tunnelRetryMs = 100;
  int tunnelMaxAttempts = 80;
  // Stop: SIGTERM, then a kill after this long.
  std::uint32_t terminateWaitMs = 2000;

  // MonitorLoop.
  std::uint32_t monitorPeriodMs = 1000;
  std::uint32_t heartbeatMs = 5000;
  std::uint32_t statsPeriodMs = 1000;
  std::uint32_t exitReportRepeatMs = 30000;

  // HealthLoop: quick probes until the first success, then the steady period.
  std::uint32_t fastProbePeriodMs = 500;
  std::uint32_t healthPeriodMs = 5000;
  std::uint32_t probeTimeoutMs = 3000;

  // LogLoop: one read waits this long, so the thread sees Stop.
  std::uint32_t logReadTimeoutMs = 100;
  std::uint32_t logErrorRetryMs = 50;
};

}  // namespace korvanta
