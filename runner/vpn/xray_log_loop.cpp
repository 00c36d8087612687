// XrayService's log thread: the core's output into xray.log and, line by line and with
// access lines throttled, to the app module.

#include <optional>
#include <string>
#include <string_view>

#include "runner/platform/clock.h"
#include "runner/vpn/xray_service.h"

namespace korvanta {

void XrayService::LogLoop() {
  XrayLogThrottle throttle;
  const std::optional<std::string> rest = readOutput(
      {settings_.timings.logReadTimeoutMs, settings_.timings.logErrorRetryMs},
      [this](std::string_view bytes) {
        if (logFile_) logFile_->write(bytes);
      },
      [this, &throttle](const std::string& line) { emitLine(throttle, line); });
  // The core has exited: its last words go out as they are.
  if (rest && !rest->empty()) reporter_.sendLog(*rest);
}

void XrayService::emitLine(XrayLogThrottle& throttle, const std::string& line) {
  for (const std::string& out : throttle.emitLine(line, TickMs())) reporter_.sendLog(out);
}

}  // namespace korvanta
