// OpenVpnService's worker threads: the monitor (management interface, exit), the ping
// check and the output reader.

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "runner/net/tun_network.h"
#include "runner/platform/clock.h"
#include "runner/vpn/openvpn_management.h"
#include "runner/vpn/openvpn_service.h"
#include "runner/vpn/output_lines.h"

namespace korvanta {

namespace {

constexpr int kPingFailuresBeforeError = 3;
constexpr std::size_t kReplyBufferSize = 8191;
constexpr std::size_t kLogBufferSize = 4095;
constexpr std::string_view kInitialised = "Initialization Sequence Completed";

}  // namespace

void OpenVpnService::reportConnected() {
  // Once per start, whichever source sees it first.
  reporter_.sendStateOnce(connectedReported_, "connected", "");
}

void OpenVpnService::reportPasswordQuery(const std::string& query) {
  // Only the monitor thread gets here, so the check and the report cannot interleave.
  if (passwordQueryReported_.load()) return;
  const std::string message = UnansweredPasswordText(query);
  reporter_.setLastError(message);
  reporter_.sendStateOnce(passwordQueryReported_, "error", message,
                          "[openvpn] password query left unanswered: " + query);
}

void OpenVpnService::MonitorLoop() {
  const std::uint32_t start = TickMs();
  previousCounters_ = {};
  statusReply_.assign(kReplyBufferSize, '\0');
  // The answer to the state request made when the connection opened tells at once whether
  // the tunnel is already up, a whole poll period before the first status reply would.
  // Start read it with the login; the monitor is the only reader from here on.
  ParseStatusReply(afterLogin_);
  runMonitor({settings_.timings.monitorPeriodMs, settings_.timings.heartbeatMs,
              settings_.timings.exitReportRepeatMs},
             start);
}

void OpenVpnService::heartbeat(const MonitorPass& pass) {
  char text[160];
  std::snprintf(text, sizeof text, "[openvpn] MonitorLoop heartbeat #%d elapsed=%lus pid=%d",
                pass.number, static_cast<unsigned long>(pass.elapsedMs / 1000),
                child_ ? child_->pid() : 0);
  reporter_.sendLog(text);
}

void OpenVpnService::sample(const MonitorPass&) {
  const std::shared_ptr<LoopbackConnection> connection = management();
  if (!connection || !connection->send("status 2\r\n").ok()) return;
  const std::size_t received =
      receiveStatusReply(*connection, statusReply_.data(), statusReply_.size());
  if (received > 0) ParseStatusReply({statusReply_.data(), received});
}

void OpenVpnService::coreEnded(int exitCode, bool reportDue) {
  if (reportDue) reportExit(exitCode);
}

// Reads until the answer to "status 2" is whole (notifications and the rest of earlier
// answers may come before it), the buffer is full, or the reply time is up; so each
// pass reads its own sample and the per-second figures stay per second.
std::size_t OpenVpnService::receiveStatusReply(LoopbackConnection& connection, char* buffer,
                                               std::size_t size) {
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(settings_.timings.managementReplyMs);
  std::size_t received = 0;
  while (received < size && !StatusReplyComplete({buffer, received})) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    const OutputRead read =
        connection.receive(buffer + received, size - received, static_cast<std::uint32_t>(left));
    if (read.status != ReadStatus::Data) break;
    received += read.bytes;
  }
  return received;
}

void OpenVpnService::reportExit(int exitCode) {
  const std::string message =
      exitCode == 0 ? std::string("openvpn exited (code 0) while tunnel was in use")
                    : "openvpn exited unexpectedly (code " +
                          std::to_string(static_cast<unsigned>(exitCode)) + "); check openvpn.log";
  reporter_.setLastError(message);
  reporter_.sendLog("[openvpn] " + message);
  reporter_.sendState("disconnected", message);
}

void OpenVpnService::ParseStatusReply(std::string_view reply) {
  const ManagementReport report = ReadManagementReport(reply);
  if (report.connected) reportConnected();
  if (!report.passwordQuery.empty()) reportPasswordQuery(report.passwordQuery);
  // After a reconnect OpenVPN may use another of the profile's servers: the pin follows.
  if (!report.server.empty() && report.server != pinnedServer_ && !PinServer(report.server))
    reporter_.sendState("error", LastError());
  if (!report.counters) return;
  changeTraffic([&](TrafficStats& traffic) {
    ApplyStatusCounters(traffic, previousCounters_, *report.counters);
  });
}

void OpenVpnService::PingLoop() {
  if (!sleepWhileRunning(settings_.timings.pingGraceMs)) return;
  const std::optional<IpAddress> target = ParseIpAddress(settings_.pingTarget);
  int failures = 0;
  while (running()) {
    if (!sleepWhileRunning(settings_.timings.pingPeriodMs)) return;
    const bool answered = target && os_.echo().ping(*target, settings_.timings.pingTimeoutMs).ok();
    // A check that Stop overtook says nothing about the tunnel.
    if (!running()) return;
    if (answered) {
      failures = 0;
      continue;
    }
    if (++failures < kPingFailuresBeforeError) continue;
    const std::string message = "openvpn alive but tunnel unreachable (ping " +
                                settings_.pingTarget + " failed " + std::to_string(failures) +
                                " times); check openvpn.log";
    reporter_.setLastError(message);
    reporter_.sendState("error", message);
    failures = 0;
  }
}

void OpenVpnService::forwardOutputLine(const std::string& line) {
  if (line.find(kInitialised) != std::string::npos) reportConnected();
  reporter_.sendLog("[openvpn] " + line);
}

void OpenVpnService::OutputReader() {
  const std::optional<std::string> rest =
      readOutput({settings_.timings.outputReadTimeoutMs, settings_.timings.outputErrorRetryMs},
                 nullptr, [this](const std::string& line) { forwardOutputLine(line); });
  if (!rest) return;
  // OpenVPN closed its output: it writes to its --log file from early on (or it ended).
  // What is left unterminated goes out as it is, then the file is followed.
  if (!rest->empty()) forwardOutputLine(*rest);
  FollowLogFile();
}

// The log file holds only this run (it is removed before OpenVPN starts): its lines go
// out as they are written, as the Xray core's do.
void OpenVpnService::FollowLogFile() {
  if (logPath_.empty()) return;
  std::unique_ptr<FileReader> file;
  OutputLines lines;
  std::array<char, kLogBufferSize> buffer{};
  while (running()) {
    if (!file) file = os_.files().follow(logPath_);
    const std::size_t got = file ? file->read(buffer.data(), buffer.size()) : 0;
    if (got == 0) {
      sleepWhileRunning(settings_.timings.outputReadTimeoutMs);
      continue;
    }
    for (const std::string& line : lines.append({buffer.data(), got})) forwardOutputLine(line);
  }
}

}  // namespace korvanta
