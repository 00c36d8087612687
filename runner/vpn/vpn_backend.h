#pragma once

// The interface every VPN backend (Xray, OpenVPN) offers the dispatcher.

#include <functional>
#include <string>
#include <utility>

#include "channel/tun_options.h"
#include "runner/vpn/traffic_stats.h"

namespace korvanta {

using VpnLogCallback = std::function<void(const std::string& line)>;
using VpnStateCallback = std::function<void(const std::string& status, const std::string& error)>;

// The outcome of looking for a backend's core files before a start.
struct CoreCheckResult {
  bool ok = false;
  std::string message;  // empty when ok

  static CoreCheckResult success() { return {true, {}}; }
  static CoreCheckResult failure(std::string message) { return {false, std::move(message)}; }
};

class IVpnBackend {
 public:
  virtual ~IVpnBackend() = default;

  // Starts a connection with the core configuration (UTF-8 text) and the tunnel options;
  // false means it failed, with the reason in LastError().
  virtual bool Start(const std::string& configuration, const TunOptions& options) = 0;
  // Ends the connection and releases everything; safe when idle.
  virtual void Stop() = 0;
  // A consistent copy of the current figures.
  virtual TrafficStats GetTraffic() = 0;
  // Replace the callbacks; safe while the backend's workers run (replacing and invoking
  // a callback are serialised).
  virtual void SetLogCallback(VpnLogCallback callback) = 0;
  virtual void SetStateCallback(VpnStateCallback callback) = 0;
  // A copy, since worker threads may change it at any time.
  virtual std::string LastError() = 0;
  // The core's log file, named in start errors; empty when there is none yet.
  virtual std::string LogPath() = 0;
};

}  // namespace korvanta
