#pragma once

// Every wait of the OpenVPN backend in one place, so unit tests can shrink them. The
// defaults are the real values.

#include <cstdint>

namespace korvanta {

struct OpenVpnTimings {
  // InstallWintunRoute: a device that is "not found" yet is looked for again.
  std::uint32_t installRetryMs = 200;
  int installMaxAttempts = 25;
  // Start: how long OpenVPN has to report the server it connected to before the tunnel
  // network goes in without a pinned server route.
  std::uint32_t serverReportMs = 6000;

  // ConnectManagement: attempts to reach the management port, and the wait for each of
  // OpenVPN's answers while the password is given.
  // OpenVPN opens the port a few milliseconds after it starts: short retries keep the
  // connect from waiting long for it.
  int managementConnectAttempts = 200;
  std::uint32_t managementRetryMs = 20;
  std::uint32_t managementGreetingMs = 2000;
  // MonitorLoop: the wait for the reply to "status 2".
  std::uint32_t managementReplyMs = 800;

  // MonitorLoop.
  std::uint32_t monitorPeriodMs = 1000;
  std::uint32_t heartbeatMs = 5000;
  std::uint32_t exitReportRepeatMs = 30000;

  // PingLoop: quiet at first, then one echo every period, each waiting this long.
  std::uint32_t pingGraceMs = 6000;
  std::uint32_t pingPeriodMs = 5000;
  std::uint32_t pingTimeoutMs = 3000;

  // OutputReader: one read waits this long, so the thread sees Stop; after a failed read
  // it pauses.
  std::uint32_t outputReadTimeoutMs = 100;
  std::uint32_t outputErrorRetryMs = 50;

  // Stop: the wait for OpenVPN to obey "signal SIGTERM", then SIGTERM and, after the
  // second wait, SIGKILL.
  std::uint32_t stopGraceMs = 2500;
  std::uint32_t killWaitMs = 2000;
};

}  // namespace korvanta
