// CoreBackend's monitor loop, which each backend fills in with its own steps.

#include <optional>

#include "runner/platform/clock.h"
#include "runner/vpn/core_backend.h"

namespace korvanta {

void CoreBackend::runMonitor(const MonitorTimings& timings, std::uint32_t start) {
  int number = 0;
  std::optional<std::uint32_t> lastHeartbeat;
  std::optional<std::uint32_t> lastExitReport;
  while (running_.load()) {
    if (!sleepWhileRunning(timings.periodMs)) break;
    const std::uint32_t now = TickMs();
    const MonitorPass pass{++number, start, now, static_cast<std::uint32_t>(now - start)};
    beginPass(pass);

    if (reporter_.hasLogCallback() && due(lastHeartbeat, now, timings.heartbeatMs)) {
      lastHeartbeat = now;
      heartbeat(pass);
    }
    changeTraffic([&pass](TrafficStats& traffic) { traffic.connectedMs = pass.elapsedMs; });
    sample(pass);

    // The running flag is read after the exit is seen: Stop clears it before it ends the
    // core, so an exit that Stop caused is never reported as the core's own.
    if (child_ && child_->waitForExit(0) && running_.load()) {
      // Without a readable code there is nothing true to report this time.
      const std::optional<int> code = child_->exitCode();
      if (!code) continue;
      const bool reportDue =
          !lastExitReport ||
          static_cast<std::uint32_t>(now - *lastExitReport) > timings.exitReportRepeatMs;
      if (reportDue) lastExitReport = now;
      coreEnded(*code, reportDue);
    }
  }
}

}  // namespace korvanta
