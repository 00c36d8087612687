#pragma once

// The helper's service from start to stop, the same on every system: recovers what a
// killed run left behind, then serves the VPN channels on the helper's socket until told
// to stop. Each system's main() parses the command line and says when to stop (a signal
// on Linux, the service control manager on Windows).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "runner/helper/event_loop.h"
#include "runner/helper/helper_server.h"

namespace korvanta {

struct HelperOptions {
  std::string socketPath;
  HelperAccess access;
  std::filesystem::path coreDir;  // empty: beside this program (or <prefix>/lib/korvanta)
  std::filesystem::path stateDir;
  std::filesystem::path resolvConf = "/etc/resolv.conf";
  std::string probeHost;
  std::string pingTarget;
};

class HelperRun {
 public:
  using LogCallback = std::function<void(const std::string&)>;

  explicit HelperRun(LogCallback log) : log_(std::move(log)) {}

  // Serves until stop(); 0 after a clean stop, 1 when it could not start (said in the log).
  int run(const HelperOptions& options);
  // Any thread, also before run() has started serving: run() then returns once it is up.
  void stop() { events_->quit(); }

 private:
  const LogCallback log_;
  const std::shared_ptr<EventLoop> events_ = std::make_shared<EventLoop>();
};

}  // namespace korvanta
