#pragma once
// The whole product in one process inside a namespace of the test's own: the host on the
// real Linux layer, the app module over an in-process channel pair (both ends on the Qt
// loop, as in the window process), the dev operator, and nodes' ports on the far side of
// the namespace's link.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QtCore/qtestsupport_core.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/base/storage/local_storage.h"
#include "app/composition/app_assembly.h"
#include "app/composition/provider_container.h"
#include "app/services/connect_orchestrator.h"
#include "app/state/auth_notifier.h"
#include "app/state/server_list_notifier.h"
#include "app/state/settings_notifier.h"
#include "app/state/traffic_notifiers.h"
#include "app/vpn/qt_task_runner.h"
#include "app/vpn/tunnel_probe.h"
#include "app/vpn/vpn_manager.h"
#include "channel/in_process_messenger.h"
#include "runner/vpn/vpn_host.h"
#include "tests/integration/support/operator_peer.h"
#include "tests/netns/support/host_sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/unit/app_qt/account/memory_credential_store.h"
#include "tests/unit/app_qt/api/await_task.h"
#include "tests/unit/app_qt/api/core_application.h"

namespace korvanta::test {

using namespace std::chrono_literals;
using app::test_support::await;

constexpr const char* kPeerAddress = "10.200.0.1";
// On the link, but nobody answers there: connecting fails after the neighbour lookup.
constexpr const char* kSilentAddress = "10.200.0.77";
// What the stand-in core answers every A and AAAA question with.
constexpr const char* kTunnelDnsAnswerV4 = "198.18.0.1";
constexpr const char* kTunnelDnsAnswerV6 = "fc00::1";
constexpr const char* kUserKioslaverc =
    "[General]\nsomething=else\n\n[Proxy Settings]\nProxyType=1\n"
    "httpProxy=http://10.0.0.1 3128\nNoProxyFor=localhost,.corp\n";

// A node's HTTP port on the far side of the physical link (the peer namespace): it answers
// every request with 204 after `delay`, so the latency measurement sees about that long.
class NodeListener {
 public:
  NodeListener(const NetworkNamespace& ns, std::chrono::milliseconds delay) : delay_(delay) {
    {
      // The socket belongs to the namespace it is made in; it can be served from any thread.
      ScopedNamespaceEntry peer(ns.peerName());
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    }
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "node socket");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, kPeerAddress, &local.sin_addr);
    socklen_t size = sizeof local;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), size) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
      const int error = errno;
      ::close(fd_);
      throw std::system_error(error, std::generic_category(), "node listen");
    }
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~NodeListener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  NodeListener(const NodeListener&) = delete;
  NodeListener& operator=(const NodeListener&) = delete;

  int port() const { return port_; }

 private:
  bool waitReadable(int fd, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 50) > 0) return true;
    }
    return false;
  }

  void serve() {
    while (!stop_) {
      if (!waitReadable(fd_, 1h)) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      char request[1024];
      if (waitReadable(client, 2s)) (void)::recv(client, request, sizeof request, 0);
      const auto until = std::chrono::steady_clock::now() + delay_;
      while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      static constexpr char kAnswer[] = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
      (void)::send(client, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
      ::close(client);
    }
  }

  std::chrono::milliseconds delay_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The probe's "system DNS" for a process inside the namespace: the name servers that the
// sandbox's resolv.conf names (the host switches it to the tunnel's), asked with the host's
// own resolver on a thread started here, so the question leaves from the namespace.
inline QCoro::Task<app::HostLookupResult> resolveInSandbox(std::shared_ptr<OsServices> os, QString host,
                                                    std::chrono::milliseconds limit) {
  QPromise<std::vector<IpAddress>> promise;
  QFuture<std::vector<IpAddress>> answer = promise.future();
  promise.start();
  std::thread([os, name = host.toStdString(), ms = static_cast<std::uint32_t>(limit.count()),
               promise = std::move(promise)]() mutable {
    promise.addResult(os->resolver().resolve(name, ms));
    promise.finish();
  }).detach();
  const std::vector<IpAddress> addresses = co_await answer;
  app::HostLookupResult result;
  for (const IpAddress& address : addresses)
    result.addresses.emplace_back(QString::fromStdString(formatIp(address)));
  if (result.addresses.empty()) result.error = QStringLiteral("no answer");
  co_return result;
}

// The whole product in one process: the host on the real Linux layer in a namespace, the
// app module over an in-process channel pair (both ends on the Qt loop, as in the window
// process), the dev operator and the nodes' ports on the far side of the link.
class HostedApp {
 public:
  static constexpr const char* kProbeHost = "check.korvanta.test";

  // `nodeLinks(fast, slow)` gives the subscription's share links; `nodeLinks(ns, fast,
  // slow)` may also set up servers of its own in the namespace. `tuneHost` adjusts the
  // host's settings.
  template <typename Links>
  explicit HostedApp(Links nodeLinks, std::function<void(VpnHostSettings&)> tuneHost = nullptr) {
    app::test_support::ensureCoreApplication();
    writeFile(desktop_ / "kioslaverc", kUserKioslaverc);
    env_.set("XDG_CONFIG_HOME", desktop_.path().string());
    env_.set("XDG_CURRENT_DESKTOP", "KDE");

    sandbox_ = std::make_unique<HostSandbox>();
    fast_ = std::make_unique<NodeListener>(sandbox_->ns(), 0ms);
    slow_ = std::make_unique<NodeListener>(sandbox_->ns(), 1500ms);
    const auto nodesFile = sandbox_->folder() / "nodes.txt";
    if constexpr (std::is_invocable_v<Links, const NetworkNamespace&, int, int>)
      writeFile(nodesFile, nodeLinks(sandbox_->ns(), fast_->port(), slow_->port()));
    else
      writeFile(nodesFile, nodeLinks(fast_->port(), slow_->port()));
    // Started after the namespace was entered, so its loopback is the namespace's.
    operator_ = std::make_unique<test_support::OperatorPeer>(
        std::vector<std::string>{"--data", (sandbox_->folder() / "operator.json").string(),
                                 "--nodes", nodesFile.string()},
        sandbox_->folder() / "operator.log");
    const std::string output = operator_->output();
    const std::string marker = "demo account: demo / ";
    const auto at = output.find(marker);
    if (at != std::string::npos)
      demoPassword_ = output.substr(at + marker.size(), output.find('\n', at) - at - marker.size());

    app::AppAssemblyOptions assembly;
    assembly.service = app::AppAssemblyOptions::Service::custom;
    assembly.customHost = [this, tuneHost](BinaryMessenger& hostEnd,
                                           std::shared_ptr<TaskRunner> hostRunner) {
      VpnHostSettings hostSettings = sandbox_->hostSettings();
      if (tuneHost) tuneHost(hostSettings);
      auto host = std::make_shared<VpnHost>(sandbox_->os(), std::move(hostRunner), hostSettings);
      host->RegisterVpnChannels(hostEnd);
      return std::shared_ptr<void>(host);
    };
    assembly.startup = startupOptions();
    assembly_ = std::make_unique<app::AppAssembly>(std::move(assembly));
  }

  ~HostedApp() {
    // The app's last messages reach the host before it stops.
    assembly_->stopApp();
    QCoreApplication::processEvents();
    assembly_.reset();
    QCoreApplication::processEvents();
  }

  // What the app's start-up is given: a store file of its own, the operator, an in-memory
  // credential store, and the probe pointed at the tunnel's DNS and a port of the test.
  app::AppStartupOptions startupOptions() {
    app::AppStartupOptions options;
    options.storeFile = sandbox_->folder() / "preferences.json";
    options.providers.apiBaseUrl = operator_->baseUrl();
    options.providers.credentialStore = [] {
      return std::make_unique<app::test_support::MemoryCredentialStore>();
    };
    app::VpnManagerSettings& vpn = options.providers.vpn;
    vpn.trafficInterval = 200ms;
    vpn.probeFirstDelay = 300ms;
    vpn.probePeriod = 1000ms;
    vpn.probe = probeSettings();
    vpn.diagnostics = [this](const std::string&, const std::string& outcome,
                             const std::optional<std::string>&) {
      diagnostics_.push_back(outcome);
    };
    return options;
  }

  app::TunnelProbeSettings probeSettings() const {
    app::TunnelProbeSettings probe;
    probe.host = kProbeHost;
    probe.url = "http://" + std::string(kPeerAddress) + ":" + std::to_string(fast_->port()) + "/";
    probe.tcpTargets = {{QString::fromLatin1(kPeerAddress), static_cast<quint16>(fast_->port())}};
    probe.dnsLimit = 2000ms;
    probe.tcpLimit = 2000ms;
    std::shared_ptr<OsServices> os = createSystemServices(sandbox_->systemSettings());
    probe.resolver = [os](QString host, std::chrono::milliseconds limit) {
      return resolveInSandbox(os, std::move(host), limit);
    };
    return probe;
  }

  // The app's start-up through the process-wide store, as the window does it.
  app::ProviderContainer& start() {
    await(assembly_->start());
    return assembly_->container();
  }
  // The same start-up over a store of the caller's (the process-wide one opens only once),
  // without the background session check.
  app::ProviderContainer& startWith(app::LocalStorage& storage) {
    app::AppStartupOptions& startup = assembly_->startupOptions();
    startup.storage = &storage;
    startup.verifySessionInBackground = false;
    await(assembly_->start());
    return assembly_->container();
  }

  HostSandbox& sandbox() { return *sandbox_; }
  const std::string& demoPassword() const { return demoPassword_; }
  const std::vector<std::string>& diagnostics() const { return diagnostics_; }
  std::string kioslaverc() const { return readFile(desktop_ / "kioslaverc"); }

  // Everything a connection may change and must put back.
  std::string networkSnapshot() {
    return sandbox_->ns()
        .run("ip -br addr show; ip route show table all; ip -6 route show table all; "
             "ip rule show; ip -6 rule show")
        .output;
  }
  bool tunnelDeviceExists() { return sandbox_->ns().run("ip link show korvanta").exitCode == 0; }

 private:
  ScopedEnv env_;
  TempDir desktop_{"korvanta-desktop-"};
  std::unique_ptr<HostSandbox> sandbox_;
  std::unique_ptr<NodeListener> fast_;
  std::unique_ptr<NodeListener> slow_;
  std::unique_ptr<test_support::OperatorPeer> operator_;
  std::string demoPassword_;
  std::vector<std::string> diagnostics_;
  std::unique_ptr<app::AppAssembly> assembly_;
};

inline std::string trojanLink(const std::string& address, int port, const std::string& remark,
                       const std::string& extra = "") {
  return "trojan://secret@" + address + ":" + std::to_string(port) +
         "?security=tls&sni=node.example.test" + extra + "#" + remark;
}

}  // namespace korvanta::test
