// OpenVpnService: construction, Start, Stop and the steps only they use. The worker
// threads are in openvpn_workers.cpp.

#include "runner/vpn/openvpn_service.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "runner/platform/clock.h"
#include "runner/vpn/openvpn_log_tail.h"
#include "runner/vpn/openvpn_management.h"
#include "runner/vpn/openvpn_management_port.h"
#include "runner/vpn/openvpn_profile_prepare.h"
#include "runner/vpn/start_log.h"

namespace korvanta {

namespace {

constexpr std::string_view kNotFound = "not found";
// A tun device that no process has opened yet has no carrier: OpenVPN opens it once the
// server has pushed its options, which a slow link may delay past the stabilising wait.
const std::string kDeviceNotOpenedYet = "(errno " + std::to_string(ENETDOWN) + ":";
constexpr std::size_t kLogTailLines = 12;

std::string exitCodeText(const std::optional<int>& code) {
  return code ? std::to_string(static_cast<unsigned>(*code)) : std::string("unknown");
}

}  // namespace

OpenVpnService::OpenVpnService(OsServices& os, OpenVpnServiceSettings settings)
    : CoreBackend(os),
      settings_(std::move(settings)),
      adapter_(os.tunDevices()),
      serverRoute_(os.network()) {}

OpenVpnService::~OpenVpnService() { stopSilently(); }

std::vector<std::string> OpenVpnService::CommandLine(const std::filesystem::path& profile,
                                                     std::uint16_t managementPort,
                                                     const std::filesystem::path& passwordFile,
                                                     const std::filesystem::path& log,
                                                     const std::string& deviceNode) {
  // Options after --config win over the profile's own: the script level stays at 1 and
  // the device is the one the host made.
  std::vector<std::string> line = {"--config",
          profile.string(),
          "--script-security",
          "1",
          "--management",
          "127.0.0.1",
          std::to_string(managementPort),
          passwordFile.string(),
          "--management-query-passwords",
          "--verb",
          "3"};
  for (std::string& option : OpenVpnDeviceOptions(kAdapterName, deviceNode)) line.push_back(std::move(option));
  line.push_back("--log");
  line.push_back(log.string());
  return line;
}

// ---- reporting ----------------------------------------------------------------------

void OpenVpnService::OpenVpnLogStep(const std::string& text) {
  WriteStartStep(os_.files(), settings_.privateFolder, "[openvpn] " + text);
  reporter_.sendLog("[openvpn] " + text);
}

std::shared_ptr<LoopbackConnection> OpenVpnService::management() {
  std::lock_guard lock(managementMutex_);
  return management_;
}

// ---- Start ------------------------------------------------------------------------

bool OpenVpnService::Start(const std::string& profile, const TunOptions& options) {
  Stop();
  connectedReported_.store(false);
  passwordQueryReported_.store(false);
  afterLogin_.clear();
  tunnelOptions_ = options;
  OpenVpnLogStep("OpenVpnService::Start invoked");

  const std::optional<std::string> prepared = PrepareProfile(profile);
  if (!prepared) return false;
  // From here on a failed start leaves nothing behind: no file, device or route.
  if (!StartProcess(*prepared)) {
    Teardown();
    return false;
  }

  // OpenVPN asks for a profile's user name or key passphrase before it connects, and
  // waits for the answer for as long as it runs: such a profile can never come up.
  ConnectManagement();
  if (ExitedEarly()) {
    Teardown();
    return false;
  }
  if (const std::string query = PasswordQuery(afterLogin_); !query.empty()) {
    reporter_.setLastError(UnansweredPasswordText(query));
    OpenVpnLogStep(LastError());
    Stop();
    return false;
  }

  if (!PinServerInUse() || ExitedEarly()) {
    Stop();
    return false;
  }
  if (!InstallWintunRoute(options)) {
    // OpenVPN opens the device once a server has accepted it: a device never opened,
    // with no server reported, means none of the profile's servers answered.
    if (pinnedServer_.empty() && LastError().find(kDeviceNotOpenedYet) != std::string::npos) {
      std::string message =
          "openvpn connected to none of the profile's servers — check openvpn.log for the cause";
      if (const std::string tail = ReadLogTail(os_.files(), logPath_, kLogTailLines); !tail.empty())
        message += ": " + tail;
      reporter_.setLastError(message);
    }
    OpenVpnLogStep("InstallWintunRoute failed: " + LastError());
    Stop();
    return false;
  }

  beginRun();
  reporter_.sendState("connecting", "");
  startWorker([this] { MonitorLoop(); });
  startWorker([this] { PingLoop(); });
  startWorker([this] { OutputReader(); });
  OpenVpnLogStep("all worker threads started; OpenVpnService::Start returning true");
  return true;
}

// Writes the profile, makes the device and starts OpenVPN; true once it has stayed up.
bool OpenVpnService::StartProcess(const std::string& profile) {
  if (!WriteProfile(profile)) return false;
  std::filesystem::path exe;
  if (!CheckCoreFiles(exe) || !CreateAdapter()) return false;

  managementPort_ =
      (settings_.managementPorts ? *settings_.managementPorts : ManagementPorts()).Next();
  reporter_.sendLog("[openvpn] management port " + std::to_string(managementPort_));
  if (!WriteManagementPassword()) return false;

  const std::filesystem::path log = settings_.privateFolder / kLogFileName;
  // A log left by an earlier run must not explain this run's failure.
  os_.files().remove(log);

  ProcessSpec spec;
  spec.program = exe.string();
  spec.arguments = CommandLine(profilePath_, managementPort_, passwordPath_, log, adapter_.deviceNode());
  spec.workingDirectory = settings_.coreFolder.string();
  SysStatus spawnError;
  std::unique_ptr<ChildProcess> child = os_.processes().spawn(spec, spawnError);
  if (!child) {
    reporter_.setLastError(core_text::SpawnFailed(exe, spawnError));
    OpenVpnLogStep(LastError());
    return false;
  }

  OpenVpnLogStep(core_text::SpawnSucceeded() + "; following openvpn's start");
  child_ = std::move(child);
  logPath_ = log;
  return true;
}

// OpenVPN that rejects its options or cannot open the device exits at once; each step of
// the start that waits on OpenVPN looks for that, so no fixed pause is needed to catch it.
bool OpenVpnService::ExitedEarly() {
  if (!child_ || !child_->waitForExit(0)) return false;
  const std::optional<int> code = child_->exitCode();
  keepEarlyExitOutput(*child_, logPath_);
  child_.reset();
  std::string message = "openvpn exited immediately (code " + exitCodeText(code) +
                        ") — check openvpn.log for the cause";
  if (const std::string tail = ReadLogTail(os_.files(), logPath_, kLogTailLines); !tail.empty())
    message += ": " + tail;
  reporter_.setLastError(message);
  OpenVpnLogStep(message);
  logPath_.clear();  // the message names the log already
  return true;
}

// OpenVPN explains errors in its options on its output, before it opens its log: that
// text goes into openvpn.log (which the error message points to) and out as log lines.
void OpenVpnService::keepEarlyExitOutput(ChildProcess& child, const std::filesystem::path& log) {
  // After what OpenVPN itself wrote to its log, if anything.
  os_.files().append(log, drainEarlyOutput(child, "[openvpn] "));
}

// The size, device and role checks, then the allow-list filter.
std::optional<std::string> OpenVpnService::PrepareProfile(const std::string& profile) {
  PreparedProfile prepared = PrepareOpenVpnProfile(profile);
  for (const std::string& dropped : prepared.dropped)
    OpenVpnLogStep("profile: dropped " + dropped);
  if (!prepared.usable()) {
    reporter_.setLastError(prepared.error);
    OpenVpnLogStep(LastError());
    return std::nullopt;
  }
  return std::move(prepared.text);
}

bool OpenVpnService::WriteProfile(const std::string& profile) {
  os_.files().ensurePrivateFolder(settings_.privateFolder);  // a failure shows up as the failed write
  const std::filesystem::path path = settings_.privateFolder / kProfileFileName;
  // Owner-only: the profile carries the node's keys.
  if (!os_.files().writeRunFile(path, profile).ok()) {
    reporter_.setLastError("cannot write ovpn config to " + path.string());
    return false;
  }
  profilePath_ = path;
  OpenVpnLogStep("wrote ovpn config: " + path.string());
  return true;
}

bool OpenVpnService::CheckCoreFiles(std::filesystem::path& exe) {
  if (settings_.coreFolder.empty()) {
    reporter_.setLastError("openvpn exe dir not registered");
    return false;
  }
  exe = settings_.coreFolder / kOpenVpnCoreFileName;
  const std::filesystem::path& driver = settings_.tunDevice;
  if (!os_.files().exists(exe)) {
    reporter_.setLastError(core_text::OpenVpnMissing(exe));
    return false;
  }
  if (!os_.files().exists(driver)) {
    reporter_.setLastError(core_text::TunDriverMissingOnStart(driver));
    return false;
  }
  OpenVpnLogStep("openvpn: " + exe.string());
  OpenVpnLogStep(core_text::TunDriverFound(driver));
  return true;
}

bool OpenVpnService::CreateAdapter() {
  adapterName_ = kAdapterName;
  if (!adapter_.Create(adapterName_)) {
    reporter_.setLastError(core_text::AdapterCreateFailed(adapter_.lastError()));
    OpenVpnLogStep(LastError());
    return false;
  }
  OpenVpnLogStep(core_text::AdapterReady(adapterName_, adapter_.deviceNode()));
  reporter_.sendLog(core_text::AdapterCreated(adapterName_, adapter_.deviceNode()));
  return true;
}

bool OpenVpnService::WriteManagementPassword() {
  managementPassword_ = MakeManagementPassword();
  const std::filesystem::path path = settings_.privateFolder / kPasswordFileName;
  if (!os_.files().writeRunFile(path, ManagementPasswordFileContent(managementPassword_)).ok()) {
    reporter_.setLastError("cannot write the management password file to " + path.string());
    OpenVpnLogStep(LastError());
    return false;
  }
  passwordPath_ = path;
  return true;
}

bool OpenVpnService::PinServerInUse() {
  const std::string server = AwaitServerAddress();
  if (server.empty()) {
    OpenVpnLogStep("openvpn has not named the server it uses yet; its route is pinned once it does");
    return true;
  }
  return PinServer(server);
}

// Reads OpenVPN's state reports until one names the server; what is read stays in
// afterLogin_ for the monitor, which reports "connected" from it.
std::string OpenVpnService::AwaitServerAddress() {
  constexpr std::size_t kMaxKept = 64 * 1024;
  constexpr std::uint32_t kReadSliceMs = 200;
  const std::shared_ptr<LoopbackConnection> connection = management();
  if (!connection) return {};
  const std::uint32_t start = TickMs();
  std::array<char, 4096> buffer{};
  std::string server = ReportedServerAddress(afterLogin_);
  while (server.empty() && static_cast<std::uint32_t>(TickMs() - start) < settings_.timings.serverReportMs) {
    if (child_->waitForExit(0)) break;
    const OutputRead read = connection->receive(buffer.data(), buffer.size(), kReadSliceMs);
    if (read.status == ReadStatus::Closed || read.status == ReadStatus::Error) break;
    if (read.status != ReadStatus::Data) continue;
    afterLogin_.append(buffer.data(), read.bytes);
    if (afterLogin_.size() > kMaxKept) afterLogin_.erase(0, afterLogin_.size() - kMaxKept);
    server = ReportedServerAddress(afterLogin_);
  }
  return server;
}

bool OpenVpnService::PinServer(const std::string& address) {
  if (address == pinnedServer_) return true;
  pinnedServer_ = address;
  const std::optional<IpAddress> server = ParseIpAddress(address);
  if (!server) {
    OpenVpnLogStep("openvpn reported the server '" + address + "', which is no address; no route pinned");
    return true;
  }
  if (const std::optional<std::string> use = TunnelOwnUse(*server)) {
    reporter_.setLastError("the profile's server " + address + " is " + *use +
                           ": its packets would have to leave through the tunnel itself");
    OpenVpnLogStep(LastError());
    return false;
  }
  OpenVpnLogStep("openvpn connected to server " + address);
  if (server->family != IpFamily::V4) {
    OpenVpnLogStep("server " + address + " is IPv6, which the tunnel does not take; no route pinned");
    serverRoute_.Remove();
    return true;
  }
  serverRoute_.Install({*server}, adapterName_,
                       [this](const std::string& line) { OpenVpnLogStep(line); });
  return true;
}

std::optional<std::string> OpenVpnService::TunnelOwnUse(const IpAddress& address) {
  for (const std::string& dns : tunnelOptions_.dnsServers) {
    if (const std::optional<IpAddress> server = ParseIpAddress(dns); server && *server == address)
      return "the tunnel's DNS server";
  }
  // The tunnel runs on the address OpenVPN was given where it has one (see
  // InstallWintunRoute), else on the requested one.
  std::vector<LinkAddress> networks;
  if (const std::optional<LinkAddress> assigned = ServerAssignedAddress(adapterName_)) {
    networks.push_back(*assigned);
  } else if (const std::optional<IpAddress> own = ParseIpAddress(tunnelOptions_.ipv4Address)) {
    networks.push_back({*own, tunnelOptions_.ipv4Prefix});
  }
  if (const std::optional<IpAddress> own = ParseIpAddress(tunnelOptions_.ipv6Address))
    networks.push_back({*own, tunnelOptions_.ipv6Prefix});
  for (const LinkAddress& network : networks) {
    if (InSubnet(address, network.address, network.prefixLength))
      return "inside the tunnel's own network " + formatIp(network.address) + "/" +
             std::to_string(network.prefixLength);
  }
  return std::nullopt;
}

// OpenVPN puts the address its server assigned on the device itself. Packets must leave
// with that address as their source, or the server drops them as coming from an address
// it never gave out; so once it is there the tunnel is set up around it.
std::optional<LinkAddress> OpenVpnService::ServerAssignedAddress(const std::string& device) {
  for (const NetLink& link : os_.network().listLinks().links) {
    if (link.name != device) continue;
    for (const LinkAddress& address : link.addresses)
      if (address.address.family == IpFamily::V4) return address;
  }
  return std::nullopt;
}

bool OpenVpnService::ServerAssignedIpv6(const std::string& device, const std::string& requested) {
  const std::optional<IpAddress> asked = ParseIpAddress(requested);
  for (const NetLink& link : os_.network().listLinks().links) {
    if (link.name != device) continue;
    for (const LinkAddress& address : link.addresses) {
      const IpAddress& ip = address.address;
      const bool linkLocal = ip.bytes[0] == 0xfe && (ip.bytes[1] & 0xc0) == 0x80;
      if (ip.family == IpFamily::V6 && !linkLocal && !(asked && *asked == ip)) return true;
    }
  }
  return false;
}

bool OpenVpnService::InstallWintunRoute(const TunOptions& options) {
  const std::string name = adapterName_.empty() ? std::string(kAdapterName) : adapterName_;
  std::string requestedAddress = options.ipv4Address;
  int requestedPrefix = options.ipv4Prefix;
  if (requestedAddress.empty()) {
    requestedAddress = kDefaultTunnelAddress;
    requestedPrefix = kDefaultTunnelPrefix;
  }

  std::string error;
  for (int attempt = 1; attempt <= settings_.timings.installMaxAttempts; ++attempt) {
    std::string address = requestedAddress;
    int prefix = requestedPrefix;
    if (const std::optional<LinkAddress> assigned = ServerAssignedAddress(name)) {
      address = formatIp(assigned->address);
      prefix = assigned->prefixLength;
      reporter_.sendLog("[vpn-tun] using the address openvpn received from the server: " + address +
                        "/" + std::to_string(prefix) + " (instead of " + requestedAddress + "/" +
                        std::to_string(requestedPrefix) + ")");
    }
    TunNetwork network(os_.network());
    network.logCallback = [this](const std::string& line) {
      reporter_.sendLog("[vpn-tun] " + line);
    };
    // Without an IPv6 address from the server OpenVPN drops IPv6: it is refused instead.
    network.carriesIpv6 = ServerAssignedIpv6(name, options.ipv6Address);
    if (network.Install(name, address, prefix, options.ipv6Address, options.ipv6Prefix,
                        options.dnsServers)) {
      reporter_.sendLog("[vpn-tun] install ok on attempt " + std::to_string(attempt) +
                        " (adapter='" + name + "' " + address + ")");
      if (tunnel_) {
        *tunnel_ = std::move(network);
      } else {
        tunnel_.emplace(std::move(network));
      }
      return true;
    }
    error = network.lastError();
    if (attempt == 1) reporter_.sendLog("[vpn-tun] attempt 1 failed: " + error);
    // The device may not be listed, or not opened by OpenVPN, yet; anything else will not
    // get better by waiting.
    if (error.find(kNotFound) == std::string::npos &&
        error.find(kDeviceNotOpenedYet) == std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(settings_.timings.installRetryMs));
  }
  reporter_.setLastError("tun network setup failed for adapter '" + name +
                         "': " + (error.empty() ? std::string("unknown") : error));
  return false;
}

void OpenVpnService::ConnectManagement() {
  if (managementPort_ == 0) return;
  const std::string port = std::to_string(managementPort_);
  std::string failure;
  std::unique_ptr<LoopbackConnection> connection =
      OpenManagement(managementPort_, managementPassword_, settings_.timings, failure, afterLogin_,
                     [this] { return child_->waitForExit(0); });
  if (!connection) {
    reporter_.sendLog(failure == kManagementUnreachable
                          ? "[openvpn] mgmt connect failed on port " + port
                          : "[openvpn] mgmt login failed on port " + port + " (" + failure + ")");
    return;
  }
  {
    std::lock_guard lock(managementMutex_);
    management_ = std::move(connection);
  }
  reporter_.sendLog("[openvpn] mgmt connected on 127.0.0.1:" + port);
}

// ---- Stop -------------------------------------------------------------------------

void OpenVpnService::Stop() {
  Teardown();
  reporter_.sendState("disconnected", "");
}

void OpenVpnService::Teardown() {
  // The running flag goes first, so the monitor never reports the exit Stop causes.
  endRun();

  std::shared_ptr<LoopbackConnection> connection;
  {
    std::lock_guard lock(managementMutex_);
    connection = std::move(management_);
  }
  if (connection) {
    if (connection->send("signal SIGTERM\r\n").ok())
      reporter_.sendLog("[openvpn] sent SIGTERM over management interface");
    // Also wakes a monitor waiting for a reply.
    connection->shutdown();
  }

  if (child_ && !child_->waitForExit(settings_.timings.stopGraceMs)) {
    reporter_.sendLog(
        "[openvpn] graceful shutdown timed out; forcing kill (SIGTERM, then SIGKILL)");
    child_->terminate(settings_.timings.killWaitMs);
  }
  joinWorkers();
  releaseCore();
  connection.reset();

  tunnel_.reset();
  serverRoute_.Remove();
  pinnedServer_.clear();
  adapter_.Close();
  removeFile(profilePath_);
  removeFile(passwordPath_);
  managementPort_ = 0;
}

void OpenVpnService::removeFile(std::filesystem::path& path) {
  if (path.empty()) return;
  os_.files().remove(path);
  path.clear();
}

}  // namespace korvanta
