#pragma once

// The backend that runs the Xray core as a child process. The core opens the tunnel
// device itself (its TUN inbound); this backend writes the configuration, starts the
// core, waits for its device, gives the device addresses, the default route and DNS
// (TunNetwork), and then watches the connection with three worker threads:
//   - the monitor: connection time, traffic figures, heartbeats, the core's exit;
//   - the health check: name resolution through the tunnel ("connected", "error");
//   - the log reader: the core's output into xray.log and, throttled, to the app.
// A proxy-only start (TunOptions::proxyOnly) opens no device: the core serves its local
// SOCKS/HTTP inbounds, the start waits until the SOCKS one accepts connections and
// reports "connected" then; no health check runs, the monitor and the log reader do.
// Start and Stop run on the window thread; the workers report through the callbacks.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runner/net/tun_network.h"
#include "runner/platform/os_services.h"
#include "runner/vpn/core_backend.h"
#include "runner/vpn/xray_log_throttle.h"
#include "runner/vpn/xray_stats.h"
#include "runner/vpn/xray_timings.h"

namespace korvanta {

struct XrayServiceSettings {
  std::filesystem::path coreFolder;     // holds the core; empty: not registered
  std::filesystem::path privateFolder;  // configuration, xray.log and the start log
  std::string probeHost;                // resolved through the tunnel by the health check
  XrayTimings timings;
  // Whether something accepts connections on 127.0.0.1:`port`; empty: a real connection
  // attempt. A proxy-only start waits for the core's SOCKS inbound with it.
  std::function<bool(std::uint16_t port)> localPortAccepts;
};

class XrayService final : public CoreBackend {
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

 private:
  enum class Stabilisation { Ready, TimedOut, Exited };

  // Start's steps.
  Stabilisation waitForTunnelDevice(ChildProcess& child, const TunOptions& options);
  Stabilisation waitForLocalProxy(ChildProcess& child, std::uint16_t port);
  Stabilisation waitUntil(ChildProcess& child, const std::function<bool()>& ready);
  bool localPortAccepts(std::uint16_t port) const;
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

  // The monitor's steps (see CoreBackend::runMonitor).
  void beginPass(const MonitorPass& pass) override;
  void heartbeat(const MonitorPass& pass) override;
  void sample(const MonitorPass& pass) override;
  void coreEnded(int exitCode, bool reportDue) override;

  // Reporting.
  void LogStartStep(const std::string& message);

  const XrayServiceSettings settings_;

  std::atomic<bool> verified_{false};
  std::unique_ptr<FileWriter> logFile_;  // written by the log thread only while it runs
  std::filesystem::path configPath_;

  // Guarded by the traffic lock (changeTraffic).
  std::optional<std::uint32_t> lastQueryTick_;
  StatsTotals previousTotals_;

  std::optional<TunNetwork> tunnel_;
};

}  // namespace korvanta
