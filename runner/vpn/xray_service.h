#pragma once

// The backend that runs the Xray core as a child process. The core opens the tunnel
// device itself (its TUN inbound); this backend writes the configuration, starts the
// core, waits for its device, gives the device addresses, the default route and DNS
// (TunNetwork), and then watches the connection with three worker threads:
//   - the monitor: connection time, traffic figures, heartbeats, the core's exit;
//   - the health check: name resolution through the tunnel ("connected", "error");
//   - the log reader: the core's output into xray.log and, throttled, to the app.
// Start and Stop run on the window thread; the workers report through the callbacks.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "runner/net/tun_network.h"
#include "runner/platform/os_services.h"
#include "runner/vpn/backend_reporter.h"
#include "runner/vpn/vpn_backend.h"
#include "runner/vpn/xray_log_throttle.h"
#include "runner/vpn/xray_stats.h"
#include "runner/vpn/xray_timings.h"

namespace korvanta {

struct XrayServiceSettings {
  std::filesystem::path coreFolder;     // holds the core; empty: not registered
  std::filesystem::path privateFolder;  // configuration, xray.log and the start log
  std::string probeHost;                // resolved through the tunnel by the health check
  XrayTimings timings;
};

class XrayService final : public IVpnBackend {
 public:
  static constexpr const char* kConfigFileName = "xray_config.json";
  static constexpr const char* kLogFileName = "xray.log";
  // The core's statistics API, enabled by the configuration the app composes.
  static constexpr const char* kStatsServer = "--server=127.0.0.1:10085";

  XrayService(OsServices& os, XrayServiceSettings settings);
  // Stops a running connection without reporting it (the callbacks are dropped first).
  ~XrayService() override;
  XrayService(const XrayService&) = delete;
  XrayService& operator=(const XrayService&) = delete;

  bool Start(const std::string& configuration, const TunOptions& options) override;
  void Stop() override;
  TrafficStats GetTraffic() override;
  void SetLogCallback(VpnLogCallback callback) override;
  void SetStateCallback(VpnStateCallback callback) override;
  std::string LastError() override;
  std::string LogPath() override;

 private:
  enum class Stabilisation { DeviceUp, TimedOut, Exited };

  // Start's steps.
  Stabilisation waitForTunnelDevice(ChildProcess& child, const TunOptions& options);
  bool tunnelDeviceReady(const TunOptions& options);
  void openCoreLog();
  void keepEarlyExitOutput(ChildProcess& child);
  bool SetupTunnel(const TunOptions& options);

  // The workers.
  void MonitorLoop();
  void HealthLoop();
  void LogLoop();
  void emitLine(XrayLogThrottle& throttle, const std::string& line);
  void QueryStats();
  void reportExit(int exitCode);
  void reportProbe(bool resolved, int& failures);

  // Reporting.
  void LogStartStep(const std::string& message);

  // Sleeps up to `ms`; false as soon as Stop clears the running flag.
  bool sleepWhileRunning(std::uint32_t ms);
  void joinWorkers();

  OsServices& os_;
  const XrayServiceSettings settings_;
  BackendReporter reporter_;

  std::atomic<bool> verified_{false};
  std::unique_ptr<ChildProcess> child_;
  std::unique_ptr<FileWriter> logFile_;  // written by the log thread only while it runs
  std::filesystem::path logPath_;
  std::filesystem::path configPath_;
  std::thread monitorThread_;
  std::thread healthThread_;
  std::thread logThread_;
  std::atomic<bool> running_{false};

  std::mutex statsMutex_;
  TrafficStats stats_;
  std::optional<std::uint32_t> lastQueryTick_;
  StatsTotals previousTotals_;

  std::optional<TunNetwork> tunnel_;

  std::mutex wakeMutex_;  // with wake_: Stop interrupts the workers' pauses
  std::condition_variable wake_;
};

}  // namespace korvanta
