/*
 * Filters reported states against the last one forwarded and the flag that beginStart sets and
 * endStart clears, with one mutex guarding all of it. The forward runs while that mutex is held,
 * so it must not call back into the gate.
 */
#include "runner/vpn/state_gate.h"

namespace korvanta {

namespace {
constexpr const char* kDisconnected = "disconnected";
}  // namespace

void StateGate::setForward(Forward forward) {
  std::lock_guard lock(mutex_);
  forward_ = std::move(forward);
}

void StateGate::report(const std::string& status, const std::string& error) {
  std::lock_guard lock(mutex_);
  if (starting_ && status == kDisconnected && error.empty()) return;
  if (status == lastStatus_ && error == lastError_) return;
  forwardLocked(status, error);
}

void StateGate::beginStart() {
  std::lock_guard lock(mutex_);
  starting_ = true;
}

void StateGate::endStart(bool started) {
  std::lock_guard lock(mutex_);
  starting_ = false;
  // A "disconnected" that came with an error during the start has already passed, so nothing is
  // added to it here.
  if (!started && lastStatus_ != kDisconnected) forwardLocked(kDisconnected, "");
}

// Under the lock, so that states leave in the order they were decided.
void StateGate::forwardLocked(const std::string& status, const std::string& error) {
  lastStatus_ = status;
  lastError_ = error;
  if (forward_) forward_(status, error);
}

}  // namespace korvanta
