// XrayService: construction, Start, Stop and the tunnel set-up. The worker threads are
// in xray_workers.cpp and xray_log_loop.cpp.

#include "runner/vpn/xray_service.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "runner/platform/device_name.h"
#include "runner/platform/loopback_tcp.h"
#include "runner/platform/core_texts.h"
#include "runner/vpn/start_log.h"
#include "runner/vpn/xray_config_guard.h"

namespace korvanta {

namespace {

constexpr std::string_view kNotFound = "not found";

std::string exitCodeText(const std::optional<int>& code) {
  return code ? std::to_string(static_cast<unsigned>(*code)) : std::string("unknown");
}

// "3s" for whole seconds, "250 ms" otherwise (shortened test timings).
std::string durationText(std::uint32_t ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + "s" : std::to_string(ms) + " ms";
}

}  // namespace

XrayService::XrayService(OsServices& os, XrayServiceSettings settings)
    : CoreBackend(os), settings_(std::move(settings)) {}

XrayService::~XrayService() { stopSilently(); }

void XrayService::LogStartStep(const std::string& message) {
  WriteStartStep(os_.files(), settings_.privateFolder, message);
  reporter_.sendLog("[vpn] " + message);
}

bool XrayService::Start(const std::string& configuration, const TunOptions& options) {
  Stop();
  verified_.store(false);
  LogStartStep("XrayService::Start invoked");

  if (const std::vector<std::string> files = XrayConfigFileReferences(configuration); !files.empty()) {
    std::string names;
    for (const std::string& file : files) names += (names.empty() ? "" : ", ") + file;
    reporter_.setLastError("the xray configuration names files, which the VPN service does not open: " +
                           names);
    LogStartStep(LastError());
    return false;
  }
  std::optional<std::uint16_t> localProxyPort;
  if (options.proxyOnly) {
    const ProxyOnlyInbound inbound = XrayProxyOnlyInbound(configuration);
    if (!inbound.socksPort) {
      reporter_.setLastError(inbound.refusal);
      LogStartStep(LastError());
      return false;
    }
    localProxyPort = inbound.socksPort;
  }
  const std::filesystem::path& folder = settings_.privateFolder;
  os_.files().ensurePrivateFolder(folder);  // a failure shows up as the failed write below
  const std::filesystem::path configPath = folder / kConfigFileName;
  // Owner-only: the configuration carries the node's credentials.
  if (!os_.files().writeRunFile(configPath, configuration).ok()) {
    reporter_.setLastError("cannot write xray config to " + configPath.string());
    return false;
  }

  if (settings_.coreFolder.empty()) {
    reporter_.setLastError("xray exe dir not registered (call RegisterVpnChannels first)");
    return false;
  }
  const std::filesystem::path corePath = settings_.coreFolder / kXrayCoreFileName;
  LogStartStep("config path: " + configPath.string());
  LogStartStep("xray path: " + corePath.string());
  if (!os_.files().exists(corePath)) {
    reporter_.setLastError(core_text::XrayMissing(corePath));
    return false;
  }

  reporter_.setLastError({});
  ProcessSpec spec;
  spec.program = corePath.string();
  spec.arguments = {"run", "-c", configPath.string(), "-format", "json"};
  spec.workingDirectory = settings_.coreFolder.string();
  SysStatus spawnError;
  std::unique_ptr<ChildProcess> child = os_.processes().spawn(spec, spawnError);
  if (!child) {
    reporter_.setLastError(core_text::SpawnFailed(corePath, spawnError));
    LogStartStep(LastError());
    return false;
  }

  LogStartStep(core_text::SpawnSucceeded() + "; waiting for xray to stabilise");
  const Stabilisation stabilisation = localProxyPort ? waitForLocalProxy(*child, *localProxyPort)
                                                     : waitForTunnelDevice(*child, options);
  if (stabilisation == Stabilisation::Exited) {
    keepEarlyExitOutput(*child);
    reporter_.setLastError("xray exited immediately (code " + exitCodeText(child->exitCode()) +
                           (localProxyPort ? ") — config rejected or its local port taken; see xray log"
                                           : ") — " + core_text::XrayTunnelStartFailed() + "; see xray log"));
    LogStartStep(LastError());
    return false;
  }
  if (localProxyPort && stabilisation == Stabilisation::TimedOut) {
    // Nothing to wait for afterwards: without its local port the core serves nobody.
    child->terminate(settings_.timings.terminateWaitMs);
    keepEarlyExitOutput(*child);
    reporter_.setLastError("xray did not open its local proxy port 127.0.0.1:" +
                           std::to_string(*localProxyPort) + " within " +
                           durationText(settings_.timings.stabiliseMs) + "; see xray log");
    LogStartStep(LastError());
    return false;
  }
  if (localProxyPort) {
    LogStartStep("xray alive; local proxy 127.0.0.1:" + std::to_string(*localProxyPort) + " accepts");
  } else {
    LogStartStep(stabilisation == Stabilisation::Ready
                     ? "xray alive; tunnel device " + options.adapterName + " up"
                     : "xray alive after " + durationText(settings_.timings.stabiliseMs));
  }
  LogStartStep("about to write xray.log and create logFileHandle_");
  child_ = std::move(child);
  configPath_ = configPath;

  openCoreLog();

  if (localProxyPort) {
    LogStartStep("proxy-only run: no tunnel device to set up");
  } else if (!SetupTunnel(options)) {
    LogStartStep("SetupTunnel failed: " + LastError() + "; calling Stop() and returning false");
    Stop();
    return false;
  } else {
    LogStartStep("SetupTunnel ok; about to start monitor/health/log threads");
  }

  beginRun();
  if (reporter_.sendState("connecting", "")) LogStartStep("stateCallback('connecting') dispatched");
  startWorker([this] { MonitorLoop(); });
  startWorker([this] { LogLoop(); });
  if (localProxyPort) {
    // The local port is all a proxy-only run offers; whether the node behind it works is
    // for the client's own check through that port.
    reporter_.sendStateOnce(verified_, "connected", "",
                            "[vpn] local proxy accepts connections; reporting connected");
    LogStartStep("2 worker threads started; XrayService::Start returning true");
    return true;
  }
  startWorker([this] { HealthLoop(); });
  LogStartStep("all 3 worker threads started; XrayService::Start returning true");
  return true;
}

XrayService::Stabilisation XrayService::waitForTunnelDevice(ChildProcess& child,
                                                            const TunOptions& options) {
  return waitUntil(child, [&] { return tunnelDeviceReady(options); });
}

XrayService::Stabilisation XrayService::waitForLocalProxy(ChildProcess& child, std::uint16_t port) {
  return waitUntil(child, [&] { return localPortAccepts(port); });
}

bool XrayService::localPortAccepts(std::uint16_t port) const {
  if (settings_.localPortAccepts) return settings_.localPortAccepts(port);
  SysStatus error;
  return ConnectLoopback(port, error) != nullptr;
}

XrayService::Stabilisation XrayService::waitUntil(ChildProcess& child,
                                                  const std::function<bool()>& ready) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.timings.stabiliseMs);
  for (;;) {
    if (child.waitForExit(0)) return Stabilisation::Exited;
    if (ready()) return Stabilisation::Ready;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Stabilisation::TimedOut;
    // Waiting on the child doubles as the poll pause and notices an exit at once.
    const auto pause = std::min<std::int64_t>(left.count(), settings_.timings.stabilisePollMs);
    if (child.waitForExit(static_cast<std::uint32_t>(pause))) return Stabilisation::Exited;
  }
}

// The core brings the device up and then gives it its gateway addresses. Adding them
// here first would make the core's own attempt fail ("file exists") and the core exit,
// so the device counts as ready only once it carries them. A core that adds none is
// waited for until the stabilising time is up.
bool XrayService::tunnelDeviceReady(const TunOptions& options) {
  if (options.adapterName.empty()) return false;
  const LinkList list = os_.network().listLinks();
  if (!list.status.ok()) return false;
  const auto link = std::find_if(list.links.begin(), list.links.end(), [&](const NetLink& l) {
    return l.up && SameDeviceName(l.name, options.adapterName);
  });
  if (link == list.links.end()) return false;
  const auto carries = [&](const std::string& text) {
    const std::optional<IpAddress> wanted = ParseIpAddress(text);
    if (!wanted) return true;  // nothing the core could have added
    return std::any_of(link->addresses.begin(), link->addresses.end(),
                       [&](const LinkAddress& a) { return a.address == *wanted; });
  };
  return carries(options.ipv4Address) && carries(options.ipv6Address);
}

void XrayService::openCoreLog() {
  os_.files().ensurePrivateFolder(settings_.privateFolder);
  logPath_ = settings_.privateFolder / kLogFileName;
  logFile_.reset();
  logFile_ = os_.files().create(logPath_);
  if (logFile_) {
    LogStartStep("xray.log path: " + logPath_.string());
  } else {
    LogStartStep("creating xray.log at " + logPath_.string() +
                 " failed; xray output will reach only the app module");
  }
}

// A core that exits at once explains why on its output; keep that in xray.log (which the
// error message points to) and pass it on as log lines, instead of losing it with the pipe.
void XrayService::keepEarlyExitOutput(ChildProcess& child) {
  openCoreLog();
  const std::string output = drainEarlyOutput(child, "");
  if (logFile_) logFile_->write(output);
  logFile_.reset();
}

bool XrayService::SetupTunnel(const TunOptions& options) {
  if (options.adapterName.empty()) {
    reporter_.setLastError(core_text::NoAdapterName());
    return false;
  }
  if (options.ipv4Address.empty()) {
    reporter_.setLastError("startVpn options carry no ipv4Address");
    return false;
  }

  std::string error;
  for (int attempt = 0;;) {
    TunNetwork network(os_.network());
    network.logCallback = [this](const std::string& line) {
      reporter_.sendLog("[vpn-tun] " + line);
    };
    if (network.Install(options.adapterName, options.ipv4Address, options.ipv4Prefix,
                        options.ipv6Address, options.ipv6Prefix, options.dnsServers)) {
      reporter_.sendLog("[vpn-tun] install ok on attempt " + std::to_string(attempt + 1));
      if (tunnel_) {
        *tunnel_ = std::move(network);
      } else {
        tunnel_.emplace(std::move(network));
      }
      return true;
    }
    error = network.lastError();
    if (attempt == 0) reporter_.sendLog("[vpn-tun] attempt 1 failed: " + error);
    // The core creates its device a moment after it starts; anything else will not
    // get better by waiting.
    if (error.find(kNotFound) == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(settings_.timings.tunnelRetryMs));
    if (++attempt >= settings_.timings.tunnelMaxAttempts) break;
  }
  reporter_.setLastError(
      "tunnel setup failed: " + (error.empty() ? std::string("unknown error") : error) +
      " (installing routes needs administrator rights)");
  return false;
}

void XrayService::Stop() {
  endRun();
  if (child_) child_->terminate(settings_.timings.terminateWaitMs);
  joinWorkers();
  releaseCore();
  logFile_.reset();
  // The device went away with the core, and its routes and addresses with it; what
  // outlives it is a DNS switch made where the system has no per-link DNS.
  tunnel_.reset();

  if (!configPath_.empty()) {
    os_.files().remove(configPath_);
    configPath_.clear();
  }
  reporter_.sendState("disconnected", "");
}

}  // namespace korvanta
