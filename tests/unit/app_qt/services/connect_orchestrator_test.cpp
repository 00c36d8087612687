// The connect button, tray and start-up paths against the real connection manager and host
// service (fake OS layer) over the in-process channels.
#include "tests/unit/app_qt/vpn/vpn_peer.h"

#include "app/services/connect_orchestrator.h"

#include <gtest/gtest.h>

#include "app/base/protocols/protocol_parser.h"
#include "app/vpn/vpn_manager.h"
#include "tests/unit/app_qt/api/await_task.h"

namespace korvanta::app {
namespace {

using test_support::await;

// Far longer than a test runs, so timers set to it do not fire in the middle of one.
constexpr auto kNever = std::chrono::hours(1);

// Throws on a link that does not parse, so a mistyped test link stops the test with its text
// instead of giving an odd node. The id is fixed at "node-1"; a test that needs a second node must
// assign another id.
ServerNode nodeFromLink(const std::string& link) {
  const auto parsed = ProtocolParser::parseSingle(link);
  if (!parsed) throw std::runtime_error("test link did not parse: " + link);
  ServerNode node = ServerNode::fromParsed(*parsed, "sub-1");
  node.id = "node-1";
  return node;
}

ServerNode trojanNode() {
  return nodeFromLink("trojan://secret@203.0.113.9:443?security=tls&sni=a.example#东京 01");
}

// The right to connect is expressed through isMember alone; name and token are the same for both
// kinds of profile.
UserProfile member(bool canConnect) {
  UserProfile profile;
  profile.username = "ann";
  profile.token = "t";
  profile.isMember = canConnect;
  return profile;
}

// Joins the orchestrator, a real VpnManager and a host peer that records the method calls it
// receives. Tests steer it by changing node, settings and profile: the inputs are functions that
// read these fields when called, so a change takes effect without building a new orchestrator.
class ConnectOrchestratorTest : public ::testing::Test {
 protected:
  // The order matters: the peer is started before the manager is created on its app end, and the
  // manager is initialised before the orchestrator gets a reference to it.
  ConnectOrchestratorTest() {
    peer.start();
    VpnManagerSettings vpn;
    vpn.connectWait = std::chrono::seconds(20);
    vpn.trafficInterval = kNever;
    vpn.probeFirstDelay = kNever;
    vpn.diagnostics = [](const std::string&, const std::string&,
                         const std::optional<std::string>&) {};
    manager = std::make_unique<VpnManager>(*peer.ends.app, vpn);
    manager->init();
    // Gives work queued by start and init a few turns of the event loop before the test body
    // begins.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    ConnectInputs inputs;
    inputs.selectedNode = [this] { return node; };
    inputs.settings = [this] { return settings; };
    inputs.profile = [this] { return profile; };
    orchestrator = std::make_unique<ConnectOrchestrator>(*manager, std::move(inputs));
  }
  // Disconnects while both ends of the channel still exist. The orchestrator is dropped before the
  // manager it refers to, and the last event turn lets remaining queued work run while the peer is
  // alive.
  ~ConnectOrchestratorTest() override {
    await(manager->disconnect());
    orchestrator.reset();
    manager.reset();
    QCoreApplication::processEvents();
  }

  // Returns null when no startVpn was recorded, so callers check for that first. The pointer leads
  // into the recorded call; do not use it after the recorder's calls are cleared.
  const korvanta::EncodableMap* startOptions() const {
    const korvanta::MethodCall* start = peer.recorder.last("startVpn");
    if (!start) return nullptr;
    return &start->arguments.asMap().at("options").asMap();
  }

  // Declared first and so destroyed last, after the manager that uses its app end.
  test_support::VpnPeer peer;
  std::unique_ptr<VpnManager> manager;
  std::unique_ptr<ConnectOrchestrator> orchestrator;
  std::optional<ServerNode> node = trojanNode();
  AppSettings settings;
  std::optional<UserProfile> profile;
};

TEST_F(ConnectOrchestratorTest, ButtonChecksRightsThenNodeBeforeTouchingTheHost) {
  struct Case {
    const char* name;
    std::optional<UserProfile> profile;
    bool hasNode;
    ConnectOutcome expected;
  } cases[] = {
      {"profile that cannot connect", member(false), true,
       {ConnectOrchestrator::kMembershipRequired, std::chrono::seconds(4), "/membership", true}},
      {"rights checked before the node", member(false), false,
       {ConnectOrchestrator::kMembershipRequired, std::chrono::seconds(4), "/membership", true}},
      {"no node yet", member(true), false,
       {ConnectOrchestrator::kNoNodeYet, std::chrono::seconds(4), "/servers", false}},
      {"no node, signed out", std::nullopt, false,
       {ConnectOrchestrator::kNoNodeYet, std::chrono::seconds(4), "/servers", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile = c.profile;
    node = c.hasNode ? std::optional(trojanNode()) : std::nullopt;
    EXPECT_EQ(await(orchestrator->toggleFromButton()), c.expected);
    // None of the cases may reach the host, so the recorder stays empty through the whole loop
    // without being cleared.
    EXPECT_TRUE(peer.recorder.methods().empty());
    EXPECT_EQ(manager->state().status(), VpnStatus::disconnected);
  }
}

// The accepted values in the table pass unchanged, and the others become 1440 rather than the
// nearest bound: 1200 is sent as 1440, not as 1280. Every round ends disconnected, so the next
// first press connects again.
TEST_F(ConnectOrchestratorTest, ButtonConnectsWithClampedMtuAndTogglesOff) {
  struct Case {
    int setting;
    int sent;
  } cases[] = {{1500, 1440}, {1200, 1440}, {1280, 1280}, {1440, 1440}};
  profile = std::nullopt;  // a missing profile does not block
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    settings.mtu = c.setting;
    settings.bypassLan = false;
    // Without this, the startVpn or stopVpn of an earlier round could satisfy the checks below.
    peer.recorder.calls.clear();
    // A default outcome means there is no notice to show and no page to open.
    EXPECT_EQ(await(orchestrator->toggleFromButton()), ConnectOutcome{});
    ASSERT_EQ(manager->state().status(), VpnStatus::connected);
    const korvanta::EncodableMap* options = startOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->at("mtu"), korvanta::EncodableValue(c.sent));
    EXPECT_EQ(options->at("bypassLan"), korvanta::EncodableValue(false));
    EXPECT_EQ(options->at("adapterName"), korvanta::EncodableValue("korvanta"));
    // The second press disconnects.
    EXPECT_EQ(await(orchestrator->toggleFromButton()), ConnectOutcome{});
    EXPECT_EQ(manager->state().status(), VpnStatus::disconnected);
    EXPECT_NE(peer.recorder.last("stopVpn"), nullptr);
  }
}

TEST_F(ConnectOrchestratorTest, OpenVpnNodeWithoutProfileFailsWithTheManagersText) {
  // The node is parsed from an ordinary link and then turned into an OpenVPN one. Its ovpnText is
  // two spaces, so text made of white space counts as no profile.
  node = nodeFromLink("trojan://secret@203.0.113.9:443#ovpn");
  node->protocol = VpnProtocol::openvpn;
  node->outbound = Json{{"protocol", "openvpn"}, {"settings", {{"ovpnText", "  "}}}};
  const ConnectOutcome outcome = await(orchestrator->toggleFromButton());
  ASSERT_TRUE(outcome.notice.has_value());
  EXPECT_EQ(outcome.notice->rfind("连接失败: VpnException: ", 0), 0u) << *outcome.notice;
  EXPECT_NE(outcome.notice->find("OpenVPN"), std::string::npos) << *outcome.notice;
  // The failure arises in the app before a start request is sent to the host.
  EXPECT_EQ(peer.recorder.last("startVpn"), nullptr);
}

TEST_F(ConnectOrchestratorTest, TrayRequestsThatFitTheStatusDoNothing) {
  // Disconnect while disconnected.
  EXPECT_EQ(await(orchestrator->toggleFromTray(false)), ConnectOutcome{});
  EXPECT_TRUE(peer.recorder.methods().empty());
  // Connect while already connected.
  await(orchestrator->toggleFromButton());
  ASSERT_EQ(manager->state().status(), VpnStatus::connected);
  // Drops the calls of the real connect above, so an empty recorder proves that the second request
  // sent nothing.
  peer.recorder.calls.clear();
  EXPECT_EQ(await(orchestrator->toggleFromTray(true)), ConnectOutcome{});
  EXPECT_TRUE(peer.recorder.methods().empty());
  // Disconnect while connected.
  await(orchestrator->toggleFromTray(false));
  EXPECT_EQ(manager->state().status(), VpnStatus::disconnected);
}

TEST_F(ConnectOrchestratorTest, TrayConnectRoutesWhenItCannotConnect) {
  // With no node the tray opens "/" and gives no notice, unlike the button, which shows a text and
  // leads to "/servers".
  node.reset();
  ConnectOutcome outcome = await(orchestrator->toggleFromTray(true));
  EXPECT_EQ(outcome.route, std::optional<std::string>("/"));
  EXPECT_FALSE(outcome.notice.has_value());

  node = trojanNode();
  // The node is back, so the refusal can come only from the profile.
  profile = member(false);
  outcome = await(orchestrator->toggleFromTray(true));
  EXPECT_EQ(outcome.route, std::optional<std::string>("/membership"));
  EXPECT_TRUE(outcome.pushRoute);
  EXPECT_TRUE(peer.recorder.methods().empty());
}

// The tray connects through the button's plan: the very same request for an Xray node,
// and an OpenVPN node goes to OpenVPN.
TEST_F(ConnectOrchestratorTest, TrayConnectsThroughTheButtonsPlan) {
  await(orchestrator->toggleFromButton());
  ASSERT_EQ(manager->state().status(), VpnStatus::connected);
  // Each start has an attempt name of its own; everything else is the same.
  const auto withoutAttempt = [](korvanta::EncodableValue arguments) {
    arguments.asMap().erase(std::string("attempt"));
    return arguments;
  };
  // A copy has to be made here, because the recorder is cleared before the tray's request is
  // compared with it.
  const korvanta::EncodableValue fromButton = withoutAttempt(peer.recorder.last("startVpn")->arguments);
  await(manager->disconnect());
  peer.recorder.calls.clear();

  EXPECT_EQ(await(orchestrator->toggleFromTray(true)), ConnectOutcome{});
  EXPECT_EQ(manager->state().status(), VpnStatus::connected);
  ASSERT_NE(peer.recorder.last("startVpn"), nullptr);
  EXPECT_EQ(withoutAttempt(peer.recorder.last("startVpn")->arguments), fromButton);
  // Back to disconnected, since a tray connect while connected would do nothing and the OpenVPN
  // start below would not be sent.
  await(orchestrator->toggleFromTray(false));

  node->protocol = VpnProtocol::openvpn;
  node->outbound = Json{{"protocol", "openvpn"},
                        {"settings", {{"ovpnText", "client\nremote 203.0.113.9 1194\n<ca>\nX\n</ca>\n"}}}};
  peer.recorder.calls.clear();
  await(orchestrator->toggleFromTray(true));
  const korvanta::MethodCall* start = peer.recorder.last("startVpn");
  ASSERT_NE(start, nullptr);
  // The family in the options shows which kind of connection the host was asked for.
  EXPECT_EQ(start->arguments.asMap().at("options").asMap().at("family"), korvanta::EncodableValue("openvpn"));
}

// The command line's connect never disconnects: connected to the node it does nothing,
// connected to another it switches without a stop in between.
TEST_F(ConnectOrchestratorTest, CommandLineConnectKeepsOrSwitchesButNeverDisconnects) {
  EXPECT_EQ(await(orchestrator->connectSelected()), ConnectOutcome{});
  ASSERT_EQ(manager->state().status(), VpnStatus::connected);
  peer.recorder.calls.clear();
  EXPECT_EQ(await(orchestrator->connectSelected()), ConnectOutcome{});
  EXPECT_TRUE(peer.recorder.methods().empty()) << "connected to that node already";

  node = nodeFromLink("trojan://other@203.0.113.10:443?security=tls&sni=b.example#大阪 02");
  // nodeFromLink gives every node the id "node-1", so a second id is needed to make this a
  // different node.
  node->id = "node-2";
  EXPECT_EQ(await(orchestrator->connectSelected()), ConnectOutcome{});
  EXPECT_EQ(manager->state().status(), VpnStatus::connected);
  EXPECT_EQ(manager->state().serverId(), "node-2");
  // The recorder was cleared after the first connect, so this covers the whole switch: a new
  // startVpn was sent with no stopVpn before or after it.
  EXPECT_EQ(peer.recorder.last("stopVpn"), nullptr);
  EXPECT_NE(peer.recorder.last("startVpn"), nullptr);
}

// Both conditions must hold: the setting on and a profile that may connect. The first two cases
// each break one of them, and the third meets both.
TEST_F(ConnectOrchestratorTest, AutoConnectFollowsTheSettingAndTheRights) {
  struct Case {
    const char* name;
    bool autoConnect;
    std::optional<UserProfile> profile;
    bool connects;
  } cases[] = {
      {"setting off", false, member(true), false},
      {"profile that cannot connect", true, member(false), false},
      {"member", true, member(true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.autoConnect = c.autoConnect;
    profile = c.profile;
    // The result tells whether the start-up connect went ahead, and the status check confirms that
    // it agrees with the manager.
    EXPECT_EQ(await(orchestrator->autoConnectAtStartup()), c.connects);
    EXPECT_EQ(manager->state().status(),
              c.connects ? VpnStatus::connected : VpnStatus::disconnected);
    // Returns to disconnected so that a connection from one case cannot carry over into the next.
    // It also runs after the cases that did not connect.
    await(manager->disconnect());
  }
}

}  // namespace
}  // namespace korvanta::app
