#pragma once

// Stands in for the OpenVPN backend until it is built: every start fails with a clear
// message, a stop reports "disconnected" like an idle backend, and traffic is zero.

#include <mutex>

#include "runner/vpn/vpn_backend.h"

namespace korvanta {

class OpenVpnUnavailableBackend final : public IVpnBackend {
 public:
  static constexpr const char* kStartError = "the OpenVPN backend is not part of this build yet";

  bool Start(const std::string& configuration, const TunOptions& options) override;
  void Stop() override;
  TrafficStats GetTraffic() override { return {}; }
  void SetLogCallback(VpnLogCallback callback) override;
  void SetStateCallback(VpnStateCallback callback) override;
  std::string LastError() override;
  std::string LogPath() override { return {}; }

 private:
  std::mutex mutex_;
  VpnLogCallback logCallback_;
  VpnStateCallback stateCallback_;
  std::string lastError_;
};

}  // namespace korvanta
