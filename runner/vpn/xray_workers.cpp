// XrayService's monitor and health threads, and the statistics query the monitor runs.

#include <cstdio>
#include <string>
#include <vector>

#include "runner/platform/clock.h"
#include "runner/platform/process.h"
#include "runner/platform/core_texts.h"
#include "runner/vpn/start_log.h"
#include "runner/vpn/xray_service.h"

namespace korvanta {

namespace {

// With three, one or two lost lookups pass without a report. reportProbe starts its count again
// after reporting, so a lasting outage is reported at the 3rd failure, the 6th and so on.
constexpr int kFailuresBeforeError = 3;

}  // namespace

void XrayService::MonitorLoop() {
  const std::uint32_t start = TickMs();
  const std::string entered = "[vpn] XrayService MonitorLoop entered";
  AppendStartLog(os_.files(), settings_.privateFolder, entered);
  reporter_.sendLog(entered);
  // The last argument tells the places apart: 0 here on entry, 1 at the start of a pass, 2 after a
  // heartbeat.
  Checkpoint(os_.files(), settings_.privateFolder, start, 0);
  runMonitor({settings_.timings.monitorPeriodMs, settings_.timings.heartbeatMs,
              settings_.timings.exitReportRepeatMs},
             start);
  reporter_.sendLog("[vpn] XrayService MonitorLoop exiting");
}

void XrayService::beginPass(const MonitorPass& pass) {
  Checkpoint(os_.files(), settings_.privateFolder, pass.start, 1);
}

void XrayService::heartbeat(const MonitorPass& pass) {
  // Waiting 0 ms asks without blocking: -1 means there is no child, 0 that it has exited, 1 that
  // it still runs.
  const int alive = !child_ ? -1 : (child_->waitForExit(0) ? 0 : 1);
  char text[160];
  std::snprintf(text, sizeof text,
                "[vpn] XrayService MonitorLoop heartbeat #%d elapsed=%lus pid=%d xray_alive=%d",
                pass.number, static_cast<unsigned long>(pass.elapsedMs / 1000),
                child_ ? child_->pid() : 0, alive);
  reporter_.sendLog(text);
  AppendStartLog(os_.files(), settings_.privateFolder, text);
  Checkpoint(os_.files(), settings_.privateFolder, pass.start, 2);
}

// The rates drop to 0 on each pass and rise again only if the query of that pass succeeds, so a
// stalled or ended core does not keep showing its last speed.
void XrayService::sample(const MonitorPass& pass) {
  bool queryDue = false;
  changeTraffic([&](TrafficStats& traffic) {
    traffic.bytesInPerSec = 0;
    traffic.bytesOutPerSec = 0;
    if (child_ && due(lastQueryTick_, pass.now, settings_.timings.statsPeriodMs)) {
      // The tick is stored before the query runs and whatever its result, so a failing query waits
      // for the next period too.
      lastQueryTick_ = pass.now;
      queryDue = true;
    }
  });
  // The flag carries the decision out of the callback, because QueryStats calls changeTraffic
  // itself.
  if (queryDue) QueryStats();
}

void XrayService::coreEnded(int exitCode, bool reportDue) {
  // The cast prints a negative code as its unsigned value: -1 appears as 4294967295 with a 32-bit
  // int.
  reporter_.sendLog("[vpn] XrayService MonitorLoop saw xray signaled, exit code=" +
                    std::to_string(static_cast<unsigned>(exitCode)));
  if (reportDue) reportExit(exitCode);
}

// Code 0 counts as a failure too, since the tunnel was in use; only the wording differs.
void XrayService::reportExit(int exitCode) {
  const std::string message =
      exitCode == 0
          ? std::string("xray exited (code 0) while tunnel was in use; check xray.log")
          : "xray exited unexpectedly (code " + std::to_string(static_cast<unsigned>(exitCode)) +
                "); check xray.log for the cause";
  reporter_.setLastError(message);
  reporter_.sendLog("[vpn] " + message);
  reporter_.sendState("disconnected", message);
}

// A step that fails returns before the traffic figures or previousTotals_ are touched. The next
// success therefore measures its growth from the last reading that worked, not from 0.
void XrayService::QueryStats() {
  if (settings_.coreFolder.empty()) return;
  ProcessSpec spec;
  spec.program = (settings_.coreFolder / kXrayCoreFileName).string();
  spec.arguments = {"api", "statsquery", kStatsServer};
  // The child is awaited without the stats lock.
  const std::optional<std::string> output = RunCapture(os_.processes(), spec);
  if (!output) return;
  const std::optional<StatsTotals> totals = ParseStatsTotals(*output);
  if (!totals) return;
  changeTraffic(
      [&](TrafficStats& traffic) { ApplyStatsTotals(traffic, previousTotals_, *totals); });
}

void XrayService::HealthLoop() {
  // A fresh run is probed quickly so "connected" follows the tunnel within a moment;
  // once a probe has worked the steady period takes over.
  bool firstSuccessSeen = false;
  int failures = 0;
  while (running()) {
    const bool resolved =
        !os_.resolver().resolve(settings_.probeHost, settings_.timings.probeTimeoutMs).empty();
    // The lookup can last up to probeTimeoutMs, so Stop may come meanwhile; a result that arrives
    // after it is dropped and no state is sent.
    if (!running()) break;
    reportProbe(resolved, failures);
    if (resolved) firstSuccessSeen = true;
    // The flag is not cleared within a run, so failures after the first success keep the steady
    // period: 5000 ms by default, against 500 before it.
    const std::uint32_t pause =
        firstSuccessSeen ? settings_.timings.healthPeriodMs : settings_.timings.fastProbePeriodMs;
    if (!sleepWhileRunning(pause)) break;
  }
}

void XrayService::reportProbe(bool resolved, int& failures) {
  if (resolved) {
    failures = 0;
    // "connected" once per Start: only the probe that flips the flag reports it.
    reporter_.sendStateOnce(verified_, "connected", "",
                            "[vpn] tunnel verified (DNS resolve ok); reporting connected");
    return;
  }
  // The 1st and 2nd failure in a row return here; the 3rd goes on with failures at 3, which is the
  // number the message gives.
  if (++failures < kFailuresBeforeError) return;
  const std::string message =
      "xray is running but the tunnel is not working: DNS resolution failed " +
      std::to_string(failures) + " times in a row (DNS lookup " + settings_.probeHost +
      "). Traffic is routed into the TUN but nothing gets out — check xray.log for 'context "
      "deadline exceeded' on the DoH upstream, and confirm the proxy node is reachable.";
  reporter_.setLastError(message);
  reporter_.sendLog("[vpn] " + message);
  reporter_.sendState("error", message);
  failures = 0;
}

}  // namespace korvanta
