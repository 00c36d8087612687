/*
 * Passes log lines and states from backend threads to replaceable callbacks, and stores the last
 * error. Callbacks run while callbackMutex_ is held, and that mutex is not recursive, so a
 * callback must not call back into the methods that set, clear or send. The error text has its own
 * mutex, so a callback may still read it.
 */
#include "runner/vpn/backend_reporter.h"

#include <utility>

namespace korvanta {

void BackendReporter::setLogCallback(VpnLogCallback callback) {
  std::lock_guard lock(callbackMutex_);
  logCallback_ = std::move(callback);
}

void BackendReporter::setStateCallback(VpnStateCallback callback) {
  std::lock_guard lock(callbackMutex_);
  stateCallback_ = std::move(callback);
}

void BackendReporter::clearCallbacks() {
  std::lock_guard lock(callbackMutex_);
  logCallback_ = nullptr;
  stateCallback_ = nullptr;
}

// The answer can be outdated as soon as it returns, which is why sendLog() tests the callback
// again.
bool BackendReporter::hasLogCallback() {
  std::lock_guard lock(callbackMutex_);
  return static_cast<bool>(logCallback_);
}

void BackendReporter::sendLog(const std::string& line) {
  std::lock_guard lock(callbackMutex_);
  if (logCallback_) logCallback_(line);
}

bool BackendReporter::sendState(const std::string& status, const std::string& error) {
  std::lock_guard lock(callbackMutex_);
  if (!stateCallback_) return false;
  stateCallback_(status, error);
  return true;
}

bool BackendReporter::sendStateOnce(std::atomic<bool>& sent, const std::string& status,
                                    const std::string& error, const std::string& logFirst) {
  std::lock_guard lock(callbackMutex_);
  bool expected = false;
  // The callback is tested first, so `sent` stays false while nobody listens. If two threads
  // arrive together, one exchange succeeds and the other returns false.
  if (!stateCallback_ || !sent.compare_exchange_strong(expected, true)) return false;
  if (!logFirst.empty() && logCallback_) logCallback_(logFirst);
  stateCallback_(status, error);
  return true;
}

std::string BackendReporter::lastError() {
  std::lock_guard lock(errorMutex_);
  return lastError_;
}

void BackendReporter::setLastError(std::string text) {
  std::lock_guard lock(errorMutex_);
  lastError_ = std::move(text);
}

}  // namespace korvanta
