#pragma once

// What a VPN backend tells the app: log lines and connection states through the callbacks
// the dispatcher sets, and the text of its last error. The backend's worker threads report
// while the window thread may replace a callback, so replacing and invoking a callback are
// serialised: once a replacement returns, the old callback is not running and never runs
// again.

#include <atomic>
#include <mutex>
#include <string>

#include "runner/vpn/vpn_backend.h"

namespace korvanta {

class BackendReporter {
 public:
  void setLogCallback(VpnLogCallback callback);
  void setStateCallback(VpnStateCallback callback);
  // Drops both callbacks at once, so a backend that is going away reports nothing more.
  void clearCallbacks();
  bool hasLogCallback();

  void sendLog(const std::string& line);
  // False when no state callback is set.
  bool sendState(const std::string& status, const std::string& error);
  // Reports `status` only if a state callback is set and `sent` was still false, and then
  // sets `sent`; all under the callback lock, so a report made once per start is neither
  // used up while nobody listens nor sent to a callback being replaced. `logFirst`, when
  // not empty, goes to the log callback just before the state.
  bool sendStateOnce(std::atomic<bool>& sent, const std::string& status, const std::string& error,
                     const std::string& logFirst = {});

  // A copy, since worker threads may change it at any time.
  std::string lastError();
  void setLastError(std::string text);

 private:
  std::mutex callbackMutex_;  // held while a callback is replaced or invoked
  VpnLogCallback logCallback_;
  VpnStateCallback stateCallback_;

  std::mutex errorMutex_;
  std::string lastError_;
};

}  // namespace korvanta
