// XrayService's log thread: the core's output into xray.log and, line by line and with
// access lines throttled, to the app module.

#include <array>

#include "runner/platform/clock.h"
#include "runner/vpn/output_lines.h"
#include "runner/vpn/xray_service.h"

namespace korvanta {

void XrayService::LogLoop() {
  if (!child_) return;
  XrayLogThrottle throttle;
  OutputLines lines;
  std::array<char, 4095> buffer{};
  while (running_.load()) {
    // A short wait per read, so the thread notices Stop even when the core is silent.
    const OutputRead read =
        child_->readOutput(buffer.data(), buffer.size(), settings_.timings.logReadTimeoutMs);
    switch (read.status) {
      case ReadStatus::Timeout:
        continue;
      case ReadStatus::Error:
        sleepWhileRunning(settings_.timings.logErrorRetryMs);
        continue;
      case ReadStatus::Closed:
        // The core has exited and its output is drained.
        if (!lines.pending().empty()) reporter_.sendLog(lines.pending());
        return;
      case ReadStatus::Data:
        break;
    }
    if (logFile_) logFile_->write({buffer.data(), read.bytes});
    for (const std::string& line : lines.append({buffer.data(), read.bytes})) {
      emitLine(throttle, line);
    }
  }
}

void XrayService::emitLine(XrayLogThrottle& throttle, const std::string& line) {
  for (const std::string& out : throttle.emitLine(line, TickMs())) reporter_.sendLog(out);
}

}  // namespace korvanta
