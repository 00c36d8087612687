// The app module end to end inside a namespace of the test's own: it signs in to the dev
// operator, installs the account's nodes and measures them, connects with the connect
// button through the host on the real Linux layer and the stand-in core, verifies the
// tunnel by resolving a name through it, records the traffic, and on disconnect leaves
// the namespace, its DNS file and the desktop's proxy settings as they were.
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
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/core/app_startup.h"
#include "app/core/provider_container.h"
#include "app/data/datasources/local_storage.h"
#include "app/data/repositories/auth_notifier.h"
#include "app/data/repositories/selected_server.h"
#include "app/data/repositories/server_list_notifier.h"
#include "app/data/repositories/settings_notifier.h"
#include "app/data/repositories/traffic_notifiers.h"
#include "app/services/connect_orchestrator.h"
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
namespace {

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
QCoro::Task<app::HostLookupResult> resolveInSandbox(std::shared_ptr<OsServices> os, QString host,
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

  // `nodeLinks(fast, slow)` gives the subscription's share links.
  template <typename Links>
  explicit HostedApp(Links nodeLinks) {
    app::test_support::ensureCoreApplication();
    writeFile(desktop_ / "kioslaverc", kUserKioslaverc);
    env_.set("XDG_CONFIG_HOME", desktop_.path().string());
    env_.set("XDG_CURRENT_DESKTOP", "KDE");

    sandbox_ = std::make_unique<HostSandbox>();
    fast_ = std::make_unique<NodeListener>(sandbox_->ns(), 0ms);
    slow_ = std::make_unique<NodeListener>(sandbox_->ns(), 1500ms);
    const auto nodesFile = sandbox_->folder() / "nodes.txt";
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

    appRunner_ = std::make_shared<app::QtTaskRunner>();
    hostRunner_ = std::make_shared<app::QtTaskRunner>();
    ends_ = InProcessMessenger::createPair(appRunner_, hostRunner_);
    host_ = std::make_unique<VpnHost>(sandbox_->os(), hostRunner_, sandbox_->hostSettings());
    host_->RegisterVpnChannels(*ends_.host);
  }

  ~HostedApp() {
    container_.reset();
    QCoreApplication::processEvents();
    host_.reset();
    QCoreApplication::processEvents();
    ends_ = {};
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
    container_ = await(app::startApp(*ends_.app, startupOptions()));
    return *container_;
  }
  // The same container over a store of the caller's (the process-wide one opens only once).
  app::ProviderContainer& startWith(app::LocalStorage& storage) {
    storage.init(sandbox_->folder() / "preferences.json");
    auto options = startupOptions();
    container_ =
        std::make_unique<app::ProviderContainer>(*ends_.app, std::move(options.providers), storage);
    await(container_->sessions().init());
    return *container_;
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
  std::shared_ptr<app::QtTaskRunner> appRunner_;
  std::shared_ptr<app::QtTaskRunner> hostRunner_;
  InProcessMessenger::Pair ends_;
  std::unique_ptr<VpnHost> host_;
  std::vector<std::string> diagnostics_;
  std::unique_ptr<app::ProviderContainer> container_;
};

std::string trojanLink(const std::string& address, int port, const std::string& remark,
                       const std::string& extra = "") {
  return "trojan://secret@" + address + ":" + std::to_string(port) +
         "?security=tls&sni=node.example.test" + extra + "#" + remark;
}

std::optional<app::ServerNode> nodeNamed(const std::vector<app::ServerNode>& nodes,
                                         const std::string& remark) {
  const auto found = std::find_if(nodes.begin(), nodes.end(),
                                  [&](const app::ServerNode& n) { return n.remark == remark; });
  if (found == nodes.end()) return std::nullopt;
  return *found;
}

bool logHas(const app::VpnManager& manager, const std::string& text) {
  const auto lines = manager.runLog().lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class AppEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root and ip netns";
  }

  // Generous: the waits end as soon as the condition holds.
  static constexpr int kPatienceMs = 30'000;
};

TEST_F(AppEndToEnd, SignsInConnectsVerifiesTheTunnelAndDisconnectsCleanly) {
  // The fastest node is not the first of the list, so the selection rule shows.
  HostedApp hosted([](int fastPort, int slowPort) {
    return trojanLink(kPeerAddress, slowPort, "slow") + "\n" +
           trojanLink(kPeerAddress, fastPort, "fast") + "\n" +
           trojanLink(kSilentAddress, 443, "silent") + "\n";
  });
  ASSERT_FALSE(hosted.demoPassword().empty());
  app::ProviderContainer& c = hosted.start();
  c.bindAppListeners();
  // The window watches the settings and the selected node from its first frame.
  app::SelectedServer& selected = c.selectedServer();
  EXPECT_FALSE(selected.value().has_value());

  // Before the tunnel is up the probe's resolver finds nothing: the name server in the
  // resolv.conf is not reachable from the namespace.
  const app::TunnelProbeResult before =
      await(app::runTunnelProbe(hosted.probeSettings(), [](const std::string&) {}));
  EXPECT_FALSE(before.reachable);
  EXPECT_EQ(before.reason.rfind("DNS lookup failed: ", 0), 0u) << before.reason;

  await(c.auth().login("demo", hosted.demoPassword()));
  ASSERT_TRUE(c.auth().state().has_value());
  EXPECT_EQ(c.auth().state()->username, "demo");

  // Provisioning installed the official subscription's three nodes and selected the
  // fastest, in storage and in the settings the connect reads.
  const auto& nodes = c.serverList().state();
  ASSERT_EQ(nodes.size(), 3u);
  const auto fast = nodeNamed(nodes, "fast");
  const auto slow = nodeNamed(nodes, "slow");
  ASSERT_TRUE(fast && slow);
  EXPECT_LT(fast->latencyMs, slow->latencyMs);
  EXPECT_EQ(c.storage().loadSettings().selectedServerId, fast->id);
  ASSERT_TRUE(selected.value().has_value());
  EXPECT_EQ(selected.value()->id, fast->id);
  EXPECT_NE(nodes.front().id, fast->id);  // not merely the first node
  const app::ServerNode used = *selected.value();

  const std::string networkBefore = hosted.networkSnapshot();
  const std::string resolvBefore = readFile(hosted.sandbox().resolvConf());
  app::VpnManager& manager = c.vpnManager();
  int samples = 0;
  std::optional<app::VpnState> lastConnected;
  QObject listening;  // goes before what its slots write to
  QObject::connect(&manager, &app::VpnManager::trafficSampled, &listening, [&] { ++samples; });
  QObject::connect(&manager, &app::VpnManager::stateChanged, &listening,
                   [&](const app::VpnState& state) {
                     if (state.status() == app::VpnStatus::connected) lastConnected = state;
                   });

  const app::ConnectOutcome connected = await(c.connectOrchestrator().toggleFromButton());
  EXPECT_EQ(connected, app::ConnectOutcome{});
  ASSERT_EQ(manager.state().status(), app::VpnStatus::connected)
      << manager.state().errorMessage().value_or("");
  EXPECT_EQ(manager.state().serverId(), used.id);
  EXPECT_TRUE(hosted.tunnelDeviceExists());
  EXPECT_NE(readFile(hosted.sandbox().resolvConf()), resolvBefore);
  EXPECT_NE(hosted.kioslaverc(), kUserKioslaverc);

  // Verified because the probe's own name resolved through the tunnel's DNS.
  ASSERT_TRUE(QTest::qWaitFor([&] { return manager.state().tunnelVerified() == true; },
                              kPatienceMs))
      << manager.state().errorMessage().value_or("");
  EXPECT_TRUE(logHas(manager, std::string("DNS OK -> ") + kTunnelDnsAnswerV4) ||
              logHas(manager, std::string("DNS OK -> ") + kTunnelDnsAnswerV6));
  EXPECT_TRUE(manager.state().isFullyOnline());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return samples >= 2 && lastConnected && lastConnected->bytesOut() > 0; },
      kPatienceMs))
      << samples << " samples";
  EXPECT_EQ(hosted.diagnostics(), std::vector<std::string>{"connected"});

  const app::ConnectOutcome stopped = await(c.connectOrchestrator().toggleFromButton());
  EXPECT_EQ(stopped, app::ConnectOutcome{});
  EXPECT_EQ(manager.state().status(), app::VpnStatus::disconnected);

  EXPECT_FALSE(hosted.tunnelDeviceExists());
  EXPECT_EQ(hosted.networkSnapshot(), networkBefore);
  EXPECT_EQ(readFile(hosted.sandbox().resolvConf()), resolvBefore);
  EXPECT_EQ(hosted.kioslaverc(), kUserKioslaverc);
  EXPECT_FALSE(std::filesystem::exists(hosted.sandbox().privateFolder() / "xray_config.json"));

  // The connection's last figures went to the history and to the node's totals, and to
  // the store.
  ASSERT_TRUE(lastConnected.has_value());
  const auto& totals = c.serverTraffic().state();
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals.front().serverId, used.id);
  EXPECT_EQ(totals.front().serverRemark, used.remark);
  EXPECT_EQ(totals.front().totalIn, lastConnected->bytesIn());
  EXPECT_EQ(totals.front().totalOut, lastConnected->bytesOut());
  ASSERT_EQ(c.trafficHistory().state().size(), 1u);
  EXPECT_EQ(c.trafficHistory().state().front().bytesOut, lastConnected->bytesOut());
  EXPECT_EQ(c.storage().loadServerTraffic(), totals);
  EXPECT_EQ(c.storage().loadTrafficHistory(), c.trafficHistory().state());
  c.storage().flush();
}

TEST_F(AppEndToEnd, NodeTheCoreRefusesEndsWithTheFailureNoticeAndLeavesNothingBehind) {
  // "quic" is a removed transport: the core exits at once on this node's configuration.
  HostedApp hosted([](int fastPort, int) {
    return trojanLink(kPeerAddress, fastPort, "refused", "&type=quic") + "\n";
  });
  app::LocalStorage storage;
  app::ProviderContainer& c = hosted.startWith(storage);
  c.bindAppListeners();
  await(c.auth().login("demo", hosted.demoPassword()));
  ASSERT_TRUE(c.selectedServer().value().has_value());
  EXPECT_EQ(c.selectedServer().value()->remark, "refused");

  const std::string networkBefore = hosted.networkSnapshot();
  const std::string resolvBefore = readFile(hosted.sandbox().resolvConf());
  const app::ConnectOutcome outcome = await(c.connectOrchestrator().toggleFromButton());
  ASSERT_TRUE(outcome.notice.has_value());
  EXPECT_EQ(outcome.notice->rfind(app::ConnectOrchestrator::kConnectFailedPrefix, 0), 0u)
      << *outcome.notice;
  // The notice carries the host's reason, which names the core's log, and the log says why.
  const auto coreLog = hosted.sandbox().privateFolder() / "xray.log";
  EXPECT_NE(outcome.notice->find("xray exited immediately"), std::string::npos) << *outcome.notice;
  EXPECT_NE(outcome.notice->find("(log: " + coreLog.string() + ")"), std::string::npos)
      << *outcome.notice;
  EXPECT_NE(readFile(coreLog).find("QUIC transport"), std::string::npos) << readFile(coreLog);
  EXPECT_FALSE(outcome.route.has_value());
  EXPECT_EQ(c.vpnManager().state().status(), app::VpnStatus::error);
  EXPECT_EQ(*outcome.notice, std::string(app::ConnectOrchestrator::kConnectFailedPrefix) +
                                 c.vpnManager().state().errorMessage().value_or(""));

  EXPECT_FALSE(hosted.tunnelDeviceExists());
  EXPECT_EQ(hosted.networkSnapshot(), networkBefore);
  EXPECT_EQ(readFile(hosted.sandbox().resolvConf()), resolvBefore);
  EXPECT_EQ(hosted.kioslaverc(), kUserKioslaverc);
  EXPECT_TRUE(c.serverTraffic().state().empty());
  storage.flush();
}

}  // namespace
}  // namespace korvanta::test
