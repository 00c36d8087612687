// The app module end to end inside a namespace of the test's own: it signs in to the dev
// operator, installs the account's nodes and measures them, connects with the connect
// button through the host on the real Linux layer and the stand-in core, verifies the
// tunnel by resolving a name through it, records the traffic, and on disconnect leaves
// the namespace, its DNS file and the desktop's proxy settings as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/base/protocols/link_encoding.h"
#include "app/state/selected_server.h"
#include "tests/netns/support/hosted_app.h"
#include "tests/netns/support/openvpn_server.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;
using app::test_support::await;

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
  // The core refuses VLESS without TLS to a public address: it exits at once on this
  // node's configuration.
  HostedApp hosted([](int fastPort, int) {
    return "vless://6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01@203.0.113.9:" +
           std::to_string(fastPort) + "?type=tcp&security=none#refused\n";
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
  EXPECT_EQ(outcome.notice->rfind("连接失败: ", 0), 0u)
      << *outcome.notice;
  // The notice carries the host's reason, which names the core's log, and the log says why.
  const auto coreLog = hosted.sandbox().privateFolder() / "xray.log";
  EXPECT_NE(outcome.notice->find("xray exited immediately"), std::string::npos) << *outcome.notice;
  EXPECT_NE(outcome.notice->find("(log: " + coreLog.string() + ")"), std::string::npos)
      << *outcome.notice;
  EXPECT_NE(readFile(coreLog).find("without TLS or REALITY is refused"), std::string::npos)
      << readFile(coreLog);
  EXPECT_FALSE(outcome.route.has_value());
  EXPECT_EQ(c.vpnManager().state().status(), app::VpnStatus::error);
  EXPECT_EQ(*outcome.notice, std::string("连接失败: ") +
                                 c.vpnManager().state().errorMessage().value_or(""));

  EXPECT_FALSE(hosted.tunnelDeviceExists());
  EXPECT_EQ(hosted.networkSnapshot(), networkBefore);
  EXPECT_EQ(readFile(hosted.sandbox().resolvConf()), resolvBefore);
  EXPECT_EQ(hosted.kioslaverc(), kUserKioslaverc);
  EXPECT_TRUE(c.serverTraffic().state().empty());
  storage.flush();
}

// The tray's 连接 takes the button's plan, so an OpenVPN node goes to the OpenVPN client.
TEST_F(AppEndToEnd, TheTrayConnectsAnOpenVpnNode) {
  if (!OpenVpnServer::available()) GTEST_SKIP() << "needs openvpn and openssl";
  std::unique_ptr<OpenVpnServer> server;  // outlives the app that connects to it
  HostedApp hosted(
      [&server](const NetworkNamespace& ns, int, int) {
        server = std::make_unique<OpenVpnServer>(ns);
        return "openvpn://" + app::link_encoding::encodeBase64(server->clientProfile()) + "#ovpn\n";
      },
      [](VpnHostSettings& host) {
        host.openVpnCoreFolder = openVpnProgram().value().parent_path();
        host.pingTarget = OpenVpnServer::kTunnelAddress;
      });
  app::LocalStorage storage;
  app::ProviderContainer& c = hosted.startWith(storage);
  c.bindAppListeners();
  await(c.auth().login("demo", hosted.demoPassword()));
  ASSERT_TRUE(c.selectedServer().value().has_value());
  ASSERT_EQ(c.selectedServer().value()->protocol, app::VpnProtocol::openvpn);

  const std::string networkBefore = hosted.networkSnapshot();
  const app::ConnectOutcome connected = await(c.connectOrchestrator().toggleFromTray(true));
  EXPECT_EQ(connected, app::ConnectOutcome{});
  ASSERT_EQ(c.vpnManager().state().status(), app::VpnStatus::connected)
      << c.vpnManager().state().errorMessage().value_or("");
  EXPECT_NE(hosted.sandbox().ns().run(std::string("ip route get ") + OpenVpnServer::kBeyondAddress).output.find("dev Korvanta"),
            std::string::npos);
  // OpenVPN has no local inbound for a desktop proxy to point at.
  EXPECT_EQ(hosted.kioslaverc(), kUserKioslaverc);

  await(c.connectOrchestrator().toggleFromTray(false));
  EXPECT_EQ(c.vpnManager().state().status(), app::VpnStatus::disconnected);
  EXPECT_TRUE(QTest::qWaitFor([&] { return hosted.networkSnapshot() == networkBefore; }, kPatienceMs))
      << hosted.networkSnapshot() << "\n--- before\n" << networkBefore;
  storage.flush();
}

}  // namespace
}  // namespace korvanta::test
