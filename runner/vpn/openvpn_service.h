#pragma once

// The backend that runs OpenVPN as a child process. Before OpenVPN starts, the host
// makes the persistent tun device "Korvanta" that OpenVPN then opens by name; once
// OpenVPN has named the server it connected to (its state report on the management
// interface), or has gone quiet for a while without exiting, the host pins the route to that server to the
// physical gateway and gives the device its addresses, the default route and DNS
// (TunNetwork). When OpenVPN moves to another of the profile's servers, the pin moves. Three worker threads then watch the connection:
//   - the monitor: connection time, traffic figures from the management interface
//     ("status 2"), heartbeats, OpenVPN's exit;
//   - the ping check: an ICMP echo through the tunnel every few seconds ("error");
//   - the output reader: OpenVPN's console output, then its log file, as log lines.
// "connected" comes once per start, from the management interface's state report or
// the output line "Initialization Sequence Completed", whichever is first. OpenVPN's
// password queries (a profile's "auth-user-pass" without a file, an encrypted key) are
// never answered; the first one is reported as "error", since the tunnel cannot come up.
//
// Profiles are untrusted: only a TLS client's directives are kept (see
// openvpn_directive_filter.h), and the management port asks for a password made afresh
// for every start. Start and Stop run on the window thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/net/tun_adapter.h"
#include "runner/net/tun_network.h"
#include "runner/platform/loopback_tcp.h"
#include "runner/platform/network_config.h"
#include "runner/platform/os_services.h"
#include "runner/vpn/core_backend.h"
#include "runner/platform/core_texts.h"
#include "runner/vpn/openvpn_management_port.h"
#include "runner/vpn/openvpn_server_route.h"
#include "runner/vpn/openvpn_status.h"
#include "runner/vpn/openvpn_timings.h"

namespace korvanta {

struct OpenVpnServiceSettings {
  std::filesystem::path coreFolder;                  // holds "openvpn"; empty: not registered
  std::filesystem::path tunDevice = DefaultTunDriver({});  // the tunnel driver OpenVPN needs
  std::filesystem::path privateFolder;               // profile, password, openvpn.log, start log
  std::string pingTarget = "1.1.1.1";                // an IPv4 or IPv6 address
  OpenVpnTimings timings;
  // Where management ports come from; null: the process-wide counter.
  ManagementPortCounter* managementPorts = nullptr;
};

class OpenVpnService final : public CoreBackend {
 public:
  static constexpr const char* kAdapterName = "Korvanta";
  static constexpr const char* kProfileFileName = "client.ovpn";
  static constexpr const char* kLogFileName = "openvpn.log";
  static constexpr const char* kPasswordFileName = "openvpn_management.pw";
  static constexpr const char* kDefaultTunnelAddress = "10.8.0.2";
  static constexpr int kDefaultTunnelPrefix = 24;

  OpenVpnService(OsServices& os, OpenVpnServiceSettings settings);
  // Stops a running connection without reporting it (the callbacks are dropped first).
  ~OpenVpnService() override;
  OpenVpnService(const OpenVpnService&) = delete;
  OpenVpnService& operator=(const OpenVpnService&) = delete;

  bool Start(const std::string& profile, const TunOptions& options) override;
  void Stop() override;

  // OpenVPN's arguments for one start (the program not included); `deviceNode` names the
  // adapter the host made, as the platform has OpenVPN open it.
  static std::vector<std::string> CommandLine(const std::filesystem::path& profile,
                                              std::uint16_t managementPort,
                                              const std::filesystem::path& passwordFile,
                                              const std::filesystem::path& log,
                                              const std::string& deviceNode);

 private:
  // Start's steps.
  std::optional<std::string> PrepareProfile(const std::string& profile);
  bool StartProcess(const std::string& profile);
  // True, with the error set and the process gone, when OpenVPN has already exited.
  bool ExitedEarly();
  bool WriteProfile(const std::string& profile);
  bool CheckCoreFiles(std::filesystem::path& exe);
  bool CreateAdapter();
  bool WriteManagementPassword();
  void keepEarlyExitOutput(ChildProcess& child, const std::filesystem::path& log);
  // Waits for OpenVPN to name the server it connected to and pins the route to it.
  // False when that server is an address of the tunnel itself.
  bool PinServerInUse();
  std::string AwaitServerAddress();
  bool PinServer(const std::string& address);
  // What the tunnel uses `address` for ("the tunnel's DNS server", …); nullopt if nothing.
  std::optional<std::string> TunnelOwnUse(const IpAddress& address);
  bool InstallWintunRoute(const TunOptions& options);
  std::optional<LinkAddress> ServerAssignedAddress(const std::string& device);
  // Whether the server gave the device an IPv6 address of its own (not link-local, not
  // the one the app asked for), that is, whether the tunnel carries IPv6.
  bool ServerAssignedIpv6(const std::string& device, const std::string& requested);
  void ConnectManagement();
  // Ends OpenVPN and releases everything a start made; Stop adds the state report.
  void Teardown();

  // The workers (openvpn_workers.cpp).
  void MonitorLoop();
  void PingLoop();
  void OutputReader();
  void FollowLogFile();
  void forwardOutputLine(const std::string& line);
  std::size_t receiveStatusReply(LoopbackConnection& connection, char* buffer, std::size_t size);
  void ParseStatusReply(std::string_view reply);
  void reportConnected();
  void reportPasswordQuery(const std::string& query);
  void reportExit(int exitCode);

  // The monitor's steps (see CoreBackend::runMonitor).
  void heartbeat(const MonitorPass& pass) override;
  void sample(const MonitorPass& pass) override;
  void coreEnded(int exitCode, bool reportDue) override;

  // Reporting.
  void OpenVpnLogStep(const std::string& text);

  std::shared_ptr<LoopbackConnection> management();
  void removeFile(std::filesystem::path& path);

  const OpenVpnServiceSettings settings_;

  std::filesystem::path profilePath_;
  std::filesystem::path passwordPath_;
  std::atomic<bool> connectedReported_{false};
  std::atomic<bool> passwordQueryReported_{false};
  std::string adapterName_;
  TunAdapter adapter_;
  std::mutex managementMutex_;  // guards management_ (the pointer, not the connection)
  std::shared_ptr<LoopbackConnection> management_;
  std::uint16_t managementPort_ = 0;
  std::string afterLogin_;  // notifications that came with the login; the monitor reads them
  std::string managementPassword_;
  // The monitor's: the counters of the last "status 2" answer and the buffer for the next.
  StatusCounters previousCounters_;
  std::vector<char> statusReply_;

  std::optional<TunNetwork> tunnel_;
  TunOptions tunnelOptions_;
  // The server OpenVPN reported last, and whose route is pinned; Start and then only the
  // monitor thread change it.
  OpenVpnServerRoute serverRoute_;
  std::string pinnedServer_;
};

}  // namespace korvanta
