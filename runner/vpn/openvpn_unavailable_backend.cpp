/*
 * Refuses every start: Start runs Stop, which sends "disconnected" to the state callback, then
 * stores the fixed error that LastError returns.
 */
#include "runner/vpn/openvpn_unavailable_backend.h"

namespace korvanta {

bool OpenVpnUnavailableBackend::Start(const std::string&, const TunOptions&) {
  Stop();  // like every backend: a start begins with a stop
  // Taken only after Stop has returned, because Stop locks the same mutex and std::mutex is not
  // recursive.
  std::lock_guard lock(mutex_);
  lastError_ = kStartError;
  return false;
}

void OpenVpnUnavailableBackend::Stop() {
  std::lock_guard lock(mutex_);
  if (stateCallback_) stateCallback_("disconnected", "");
}

void OpenVpnUnavailableBackend::SetLogCallback(VpnLogCallback callback) {
  std::lock_guard lock(mutex_);
  logCallback_ = std::move(callback);
}

void OpenVpnUnavailableBackend::SetStateCallback(VpnStateCallback callback) {
  std::lock_guard lock(mutex_);
  stateCallback_ = std::move(callback);
}

std::string OpenVpnUnavailableBackend::LastError() {
  std::lock_guard lock(mutex_);
  return lastError_;
}

}  // namespace korvanta
