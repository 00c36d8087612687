// The connection manager against the real host service (fake OS layer) over the in-process
// channels, everything on the Qt event loop.
#include "tests/unit/app_qt/vpn/vpn_peer.h"

#include "app/vpn/vpn_manager.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <QTcpServer>
#include <algorithm>
#include <tuple>

#include "app/base/core/app_exception.h"
#include "app/vpn/channel_call.h"
#include "tests/unit/app_qt/api/await_task.h"

namespace korvanta::app {
namespace {

using korvanta::EncodableMap;
using korvanta::EncodableValue;
using test_support::await;
using test_support::capture;
using test_support::failureOf;
using test_support::waitFor;

// Runs a VpnManager against a host service whose operating system layer is faked, and judges it by
// what the host recorded, the states it published, the diagnoses it reported and the fake
// desktop's proxy. A test first adjusts the peer and the manager settings, then calls make(),
// which starts the host and attaches a manager to it. Calls travel from the manager to the host's
// recorder, while host events come back over the event stream and are collected by the fixture's
// signal handlers. Since both ends share one event loop, a test has to await or pump that loop
// before it looks at results. The last test swaps the host for a messenger that withholds its
// answers.
constexpr auto kNeverMs = std::chrono::hours(1);
// The text is fixed and does not follow connectWait: the tests that shorten the wait to 50 ms or
// 500 ms still expect the same "12s" wording.
const char* kTimeoutText = "connect() 没有收到 connected 事件, 已超时 12s";

std::string messageOf(std::exception_ptr failure) { return describeException(failure); }

// The host needs adapterName to accept a start, as the refusal test shows by passing an empty
// object instead. The inboundTag value comes back as a top-level startVpn argument, and it is also
// the tag in the traffic test's statistics names.
Json tunnelOptions() {
  return Json{{"adapterName", "korvanta"}, {"ipv4Address", "172.19.0.1"}, {"ipv4Prefix", 30},
              {"ipv6Address", "fd00:1234::1"}, {"ipv6Prefix", 64}, {"dns", "1.1.1.1"},
              {"bypassLan", true}, {"mtu", 1500}, {"inboundTag", "tun-in"}};
}

// Two parts of this text matter to the masking test: the address node.example must still be
// readable in the connect trace, while the user id containing "secret-uuid" must not appear in any
// captured message.
const char* kXrayConfig =
    R"({"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"node.example","port":443,"users":[{"id":"1b2c3d4e-secret-uuid"}]}]}}]})";

// One report from the diagnostics callback. The family is optional because the two reports of a
// timed-out connect differ in it: the "timeout: " one names xray, the "failed: " one names none.
struct Diagnosis {
  std::string node;
  std::string outcome;
  std::optional<std::string> family;
};

// Member order matters here. The peer is declared before the manager and so is destroyed after it,
// while the recording vectors come later and would be gone first; that is why the destructor ends
// the manager explicitly while everything it signals into still exists.
class VpnManagerTest : public ::testing::Test {
 protected:
  // These defaults keep timers out of the way: traffic polling and the first probe are an hour
  // off, so neither runs unless a test shortens its interval. The connect wait is generous, so a
  // slow machine does not turn a normal connect into a time-out.
  VpnManagerTest() {
    managerSettings.connectWait = std::chrono::seconds(20);
    managerSettings.trafficInterval = kNeverMs;
    managerSettings.probeFirstDelay = kNeverMs;
    managerSettings.diagnostics = [this](const std::string& node, const std::string& outcome,
                                         const std::optional<std::string>& family) {
      diagnoses.push_back({node, outcome, family});
    };
  }
  // Disconnects first, so a connection a test left up is ended at the host before the manager
  // goes. A test that never called make() has no manager, hence the check.
  ~VpnManagerTest() override {
    if (manager) {
      await(manager->disconnect());
      manager.reset();
    }
    // Delivers what the teardown left queued while the peer and the recording vectors are still
    // alive.
    QCoreApplication::processEvents();
  }

  // Settings have to be changed before this call, because the manager receives them in its
  // constructor. Changing managerSettings later takes effect only through another attachManager().
  VpnManager& make() {
    peer.start();
    return attachManager();
  }

  // A new manager (a new client) on the running host, with the current settings.
  VpnManager& attachManager() {
    // On a second call the new manager is constructed first and the old one destroyed by the
    // assignment. The old one is therefore gone before init() runs on its successor, and the two
    // never listen for host events side by side.
    manager = std::make_unique<VpnManager>(*peer.ends.app, managerSettings);
    QObject::connect(manager.get(), &VpnManager::stateChanged,
                     [this](const VpnState& s) { states.push_back(s); });
    QObject::connect(manager.get(), &VpnManager::trafficSampled,
                     [this](const VpnTraffic& t) { samples.push_back(t); });
    // Connected after the handler that fills states, and Qt calls slots in connection order, so a
    // test that sees the counter rise also finds the new state already recorded. Traffic samples
    // are not counted by themselves; a traffic event is noticed through the state change it
    // causes.
    QObject::connect(manager.get(), &VpnManager::stateChanged, [this] { ++signalled; });
    QObject::connect(manager.get(), &VpnManager::logAppended, [this] { ++signalled; });
    manager->init();
    // The listen request and its answer are one queued hop each.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    return *manager;
  }

  // Gives one entry per stateChanged signal, in order and without merging repeats, so comparing
  // the whole list also catches a state that was published twice or only briefly.
  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const VpnState& s : states) out.emplace_back(name(s.status()));
    return out;
  }

  // Puts an event on the host's stream, as a backend would, and lets it arrive.
  void hostEvent(EncodableMap event) {
    // Read before posting, so an event that arrives early is not missed. Any state change or log
    // line ends the wait, so an event the manager ignores cannot be waited for this way; tests
    // post a log line after it instead. A failed ASSERT here leaves only this helper, not the
    // calling test.
    const int before = signalled;
    peer.host->PostVpnEvent(std::move(event));
    ASSERT_TRUE(waitFor([&] { return signalled > before; }));
  }

  // Names neither protocol nor family, so the manager's defaults apply; the sequence test sees
  // them arrive as vless and xray. QCoro tasks start eagerly, so the connect is already under way
  // when this returns, even before anything awaits it.
  QCoro::Task<void> connectXray(Json options = tunnelOptions()) {
    return manager->connect(kXrayConfig, std::move(options), "node-1", "东京 01");
  }

  test_support::VpnPeer peer;
  VpnManagerSettings managerSettings;
  std::unique_ptr<VpnManager> manager;
  std::vector<VpnState> states;
  std::vector<VpnTraffic> samples;
  std::vector<Diagnosis> diagnoses;
  int signalled = 0;  // state changes and log lines seen
};

// ---- connect and disconnect ------------------------------------------------------------

TEST_F(VpnManagerTest, ConnectSendsTheSequenceAndDisconnectRestores) {
  // The desktop's proxy before the connect. It is compared as a whole value after the disconnect,
  // so every field has to be restored, not just the mode.
  const DesktopProxy own{DesktopProxy::Mode::None, "", 0, "", 0, "", ""};
  peer.os.proxySettings.current = own;
  make();
  await(connectXray());

  EXPECT_EQ(peer.recorder.methods(),
            (std::vector<std::string>{"requestPermission", "prepareConfig", "selectBackend",
                                      "startVpn", "setSystemProxy"}));
  const MethodCall* start = peer.recorder.last("startVpn");
  ASSERT_NE(start, nullptr);
  const EncodableMap& args = start->arguments.asMap();
  EXPECT_EQ(args.at("config"), EncodableValue(kXrayConfig));
  EXPECT_EQ(args.at("serverId"), EncodableValue("node-1"));
  EXPECT_EQ(args.at("inboundTag"), EncodableValue("tun-in"));
  // The host receives more than tunnelOptions() holds: the manager adds protocol and family to the
  // caller's options, while adapterName passes through unchanged.
  const EncodableMap& options = args.at("options").asMap();
  EXPECT_EQ(options.at("protocol"), EncodableValue("vless"));
  EXPECT_EQ(options.at("family"), EncodableValue("xray"));
  EXPECT_EQ(options.at("adapterName"), EncodableValue("korvanta"));
  EXPECT_EQ(peer.recorder.last("selectBackend")->arguments,
            EncodableValue(EncodableMap{{"family", "xray"}}));

  // The app's own steps only: the host's states are read by the sequence, so nothing
  // flashes up on the way.
  EXPECT_EQ(statuses(), (std::vector<std::string>{"connecting", "connected"}));
  const VpnState& s = manager->state();
  EXPECT_EQ(s.status(), VpnStatus::connected);
  EXPECT_EQ(s.serverId(), "node-1");
  EXPECT_EQ(s.serverName(), "东京 01");
  EXPECT_TRUE(s.connectedSince().has_value());
  EXPECT_FALSE(s.errorMessage().has_value());
  EXPECT_TRUE(manager->systemProxyOn());
  EXPECT_EQ(peer.os.proxySettings.current.socksPort, 10808);
  EXPECT_EQ(peer.os.proxySettings.current.httpPort, 10809);
  // A successful connect gives exactly one report, and it carries the display name, not the server
  // id "node-1".
  ASSERT_EQ(diagnoses.size(), 1u);
  EXPECT_EQ(diagnoses[0].node, "东京 01");
  EXPECT_EQ(diagnoses[0].outcome, "connected");
  EXPECT_EQ(diagnoses[0].family, "xray");
  EXPECT_TRUE(manager->probeLoopActive());

  // Cleared so that the next comparison covers the disconnect alone. The order it expects matters:
  // the proxy is cleared before the core stops, so the desktop is not left pointing at local ports
  // that no longer answer.
  peer.recorder.calls.clear();
  await(manager->disconnect());
  EXPECT_EQ(peer.recorder.methods(), (std::vector<std::string>{"clearSystemProxy", "stopVpn"}));
  // Comparing with a default-constructed state checks in one step that server id, name, connection
  // time and error are all gone.
  EXPECT_EQ(manager->state(), VpnState());
  EXPECT_FALSE(manager->systemProxyOn());
  EXPECT_FALSE(manager->probeLoopActive());
  EXPECT_EQ(peer.os.proxySettings.current, own);
}

TEST_F(VpnManagerTest, DisconnectWhileDisconnectedSendsNothing) {
  make();
  await(manager->disconnect());
  EXPECT_TRUE(peer.recorder.calls.empty());
  EXPECT_TRUE(states.empty());
}

TEST_F(VpnManagerTest, NoConnectedEventInTimeStopsTheHostAndEndsInError) {
  peer.os.nameResolver.setDefault(false);  // the host never verifies the tunnel
  managerSettings.connectWait = std::chrono::milliseconds(50);
  // Brings the first probe run forward from an hour to within this test. The counting resolver
  // then shows whether that run went as far as a lookup.
  managerSettings.probeFirstDelay = std::chrono::milliseconds(1);
  int resolverCalls = 0;
  managerSettings.probe.resolver = [&](QString, std::chrono::milliseconds)
      -> QCoro::Task<HostLookupResult> {
    ++resolverCalls;
    co_return HostLookupResult{};
  };
  make();
  const auto failure = failureOf(connectXray());

  EXPECT_EQ(messageOf(failure), std::string("VpnException: ") + kTimeoutText);
  const auto methods = peer.recorder.methods();
  // Only the first five calls are pinned by position, which leaves room for later ones. Position 3
  // is the start and position 4 the stop, so the host is told to stop a core it had begun to
  // start.
  ASSERT_GE(methods.size(), 5u);
  EXPECT_EQ(methods[3], "startVpn");
  EXPECT_EQ(methods[4], "stopVpn");
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "setSystemProxy"), 0);
  EXPECT_EQ(manager->state().status(), VpnStatus::error);
  EXPECT_EQ(manager->state().errorMessage(), std::string("VpnException: ") + kTimeoutText);
  // A time-out is reported twice: once as "timeout: " with the bare text and the family, then
  // through the general failure path as "failed: " with the exception's type in front and no
  // family.
  ASSERT_EQ(diagnoses.size(), 2u);
  EXPECT_EQ(diagnoses[0].outcome, std::string("timeout: ") + kTimeoutText);
  EXPECT_EQ(diagnoses[0].family, "xray");
  EXPECT_EQ(diagnoses[1].outcome, std::string("failed: VpnException: ") + kTimeoutText);
  EXPECT_FALSE(diagnoses[1].family.has_value());

  // The probe loop was armed and its first run stops it without probing.
  ASSERT_TRUE(waitFor([&] { return !manager->probeLoopActive(); }));
  EXPECT_EQ(resolverCalls, 0);
}

TEST_F(VpnManagerTest, AHostErrorDuringTheWaitBecomesTheErrorMessage) {
  peer.os.nameResolver.setDefault(false);
  // Long enough for the injected error to arrive inside the wait, yet short enough for the wait to
  // run out within the test.
  managerSettings.connectWait = std::chrono::milliseconds(500);
  make();
  // Once the host's start has begun, it also reports a failure; the wait still runs to
  // its end, and the state shows no error before then.
  bool posted = false;
  QObject scope;  // the connection ends with this test's locals, before the fixture's disconnect
  QObject::connect(manager.get(), &VpnManager::logAppended, &scope, [&](const QString& line) {
    if (!posted && line.contains("Start invoked")) {
      posted = true;
      // This event carries no attempt tag and still counts for the connect under way. Only states
      // tagged with a different attempt are shown to be ignored, in the tests on earlier attempts.
      peer.host->PostVpnEvent(korvanta::MakeStateEvent("error", "core crashed"));
    }
  });
  const auto failure = failureOf(connectXray());
  ASSERT_TRUE(posted);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"connecting", "error"}));
  // The two texts differ on purpose: the caller gets the time-out exception, while the state and
  // the last diagnosis carry "core crashed", the host's more specific reason.
  EXPECT_EQ(messageOf(failure), std::string("VpnException: ") + kTimeoutText);
  EXPECT_EQ(manager->state().status(), VpnStatus::error);
  EXPECT_EQ(manager->state().errorMessage(), "core crashed");
  EXPECT_EQ(diagnoses.back().outcome, "failed: core crashed");
}

TEST_F(VpnManagerTest, AHostRefusalOfStartEndsInErrorWithThePlatformText) {
  make();
  // An empty options object lacks adapterName, so the host answers startVpn with an error instead
  // of starting. That answer reaches the caller as a PlatformException with code START, and its
  // text is used unchanged in the state and, after "failed: ", in the diagnosis.
  const auto failure = failureOf(connectXray(Json::object()));
  const std::string expected =
      "PlatformException(START, startVpn options carry no adapterName; cannot configure the "
      "tun device (log: " +
      (peer.settings.privateFolder / "xray.log").string() + "))";
  EXPECT_EQ(messageOf(failure), expected);
  EXPECT_EQ(manager->state().status(), VpnStatus::error);
  EXPECT_EQ(manager->state().errorMessage(), expected);
  EXPECT_EQ(diagnoses.back().outcome, "failed: " + expected);
}

TEST_F(VpnManagerTest, RefusalsBeforeStartingLeaveTheStateAlone) {
  make();
  struct Case {
    const char* name;
    std::string config;
    std::string expected;
  };
  // A profile of only spaces, line breaks and tabs counts as missing, just like an empty string.
  const Case cases[] = {
      {"blank profile", " \n\t",
       "VpnException: 节点 \"东京 01\" 没有可用的 OpenVPN 配置 (.ovpn 为空)。请检查订阅里的 "
       "openvpn:// 节点是否包含 <ca>/<cert>/<key>。"},
      {"empty profile", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto failure = failureOf(manager->connect(c.config, tunnelOptions(), "node-2", "东京 01",
                                                    VpnProtocol::openvpn));
    // An empty expected text means "the same as the first case", so the empty profile must produce
    // exactly the message of the blank one.
    EXPECT_EQ(messageOf(failure), c.expected.empty() ? cases[0].expected : c.expected);
  }
  // An OpenVPN family chosen for another protocol is checked the same way.
  EXPECT_NE(failureOf(manager->connect("", tunnelOptions(), "n", "东京 01", VpnProtocol::vless,
                                       VpnProtocolFamily::openvpn)),
            nullptr);
  // The profile check comes before any host call and any state change, so a refused connect leaves
  // neither a permission request nor a brief "connecting".
  EXPECT_TRUE(peer.recorder.calls.empty());
  EXPECT_TRUE(states.empty());

  // While a connect is under way a second one is refused and changes nothing.
  auto first = capture(connectXray());
  // Holds without running the event loop, because the connect runs eagerly up to its first
  // suspension and has published "connecting" by then.
  ASSERT_EQ(manager->state().status(), VpnStatus::connecting);
  const std::size_t published = states.size();
  EXPECT_EQ(messageOf(failureOf(connectXray())), "VpnException: VPN 正在处理中，请稍候");
  EXPECT_EQ(states.size(), published);
  // Lets the first connect finish, which shows that the refused second one did not disturb it.
  const auto outcome = QCoro::waitFor(std::move(first));
  EXPECT_EQ(outcome.failure, nullptr);
  EXPECT_EQ(manager->state().status(), VpnStatus::connected);
}


// A connect left running while the test acts, noting how it ended.
struct TrackedConnect {
  bool done = false;
  std::exception_ptr failure;
};

// Both parameters are taken by value so that they live in the coroutine's frame. The shared result
// therefore stays valid even if a failed assertion ends the test while the connect is still
// running.
QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<TrackedConnect> tracked) {
  try {
    co_await std::move(task);
  } catch (...) {
    tracked->failure = std::current_exception();
  }
  // Set last and on both paths, so whoever sees done as true can read failure as final.
  tracked->done = true;
}

// Returns the tag the manager gave this start. A missing or non-string tag gives an empty string,
// so a test that relies on tags should first check that it got one.
std::string attemptOf(const korvanta::MethodCall& start) {
  const auto& args = start.arguments.asMap();
  const auto found = args.find(std::string("attempt"));
  return found != args.end() && found->second.isString() ? found->second.asString() : "";
}

// The cast turns the signed result of std::count into an unsigned one, so it compares with 1u
// without a sign mismatch.
std::size_t countOf(const std::vector<std::string>& methods, const std::string& method) {
  return static_cast<std::size_t>(std::count(methods.begin(), methods.end(), method));
}

// A disconnect while connecting ends the connect at once: nothing starts after it, the
// connect's wait ends without an error, and the states go straight to disconnected.
TEST_F(VpnManagerTest, DisconnectWhileConnectingCancelsTheConnect) {
  peer.os.nameResolver.setDefault(false);  // the host never reports "connected" by itself
  // With an hour to wait, a connect that ends during this test can only have been ended by the
  // disconnect, not by its own time-out.
  managerSettings.connectWait = kNeverMs;
  struct Case {
    const char* name;
    bool afterStart;  // the host's start has begun before the disconnect
  };
  const Case cases[] = {{"before the start", false}, {"waiting for connected", true}};
  make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    states.clear();
    diagnoses.clear();
    peer.recorder.calls.clear();
    auto tracked = std::make_shared<TrackedConnect>();
    auto running = track(connectXray(), tracked);
    // Without this wait the disconnect follows the eager first part of the connect directly,
    // before startVpn has been sent. With it, the host has already recorded the start.
    if (c.afterStart) {
      ASSERT_TRUE(waitFor([&] { return peer.recorder.last("startVpn") != nullptr; }));
    }
    await(manager->disconnect());
    ASSERT_TRUE(waitFor([&] { return tracked->done; })) << "the connect still waits";

    EXPECT_EQ(tracked->failure, nullptr) << messageOf(tracked->failure);
    const auto methods = peer.recorder.methods();
    EXPECT_EQ(countOf(methods, "startVpn"), c.afterStart ? 1u : 0u);
    // One stop is expected in both cases, even in the first, where no start was ever sent.
    EXPECT_EQ(countOf(methods, "stopVpn"), 1u);
    EXPECT_EQ(countOf(methods, "setSystemProxy"), 0u);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"connecting", "disconnecting", "disconnected"}));
    EXPECT_EQ(manager->state(), VpnState());
    EXPECT_TRUE(diagnoses.empty());
    // Nothing the host still reports of that start revives it.
    if (const korvanta::MethodCall* start = peer.recorder.last("startVpn")) {
      EncodableMap late = korvanta::MakeStateEvent("connected", "");
      late["attempt"] = attemptOf(*start);
      peer.host->PostVpnEvent(std::move(late));
      // The ignored state raises no signal, so there is nothing to wait for. The log line is
      // posted after it on the same stream; once it has arrived, the state has been handled too.
      hostEvent(korvanta::MakeLogEvent("after the late state"));
      EXPECT_EQ(manager->state(), VpnState());
    }
  }
}

// States are tagged with the start they belong to: those of a start this manager gave up
// neither complete a later connect nor are adopted as a connection.
TEST_F(VpnManagerTest, StatesOfAnEarlierAttemptAreIgnored) {
  peer.os.nameResolver.setDefault(false);
  managerSettings.connectWait = std::chrono::milliseconds(50);
  make();
  // This first connect is meant to time out. It provides an attempt tag that the manager has
  // already given up.
  ASSERT_NE(failureOf(connectXray()), nullptr);
  ASSERT_EQ(manager->state().status(), VpnStatus::error);
  const std::string first = attemptOf(*peer.recorder.last("startVpn"));
  ASSERT_FALSE(first.empty());
  // Sets the same server id and family as an adoptable connection would have, so that the attempt
  // tag is what sets these events apart.
  const auto late = [](const std::string& status, const std::string& attempt) {
    EncodableMap event = korvanta::MakeStateEvent(status, "");
    event["attempt"] = attempt;
    event["serverId"] = "node-1";
    event["family"] = "xray";
    return event;
  };
  // A "connected" the host sends only now, after the time-out.
  peer.host->PostVpnEvent(late("connected", first));
  hostEvent(korvanta::MakeLogEvent("marker 1"));
  EXPECT_EQ(manager->state().status(), VpnStatus::error);
  // No proxy call means the late "connected" was not adopted either: an adopted xray connection
  // would have switched the proxy on.
  EXPECT_EQ(peer.recorder.last("setSystemProxy"), nullptr);

  // A connect cancelled by a disconnect, then another: the cancelled one's states are stale.
  await(manager->disconnect());
  managerSettings.connectWait = kNeverMs;
  // The longer wait needs a new manager, since the old one was built with 50 ms. States are
  // cleared afterwards so that the final list covers the new manager only.
  attachManager();
  states.clear();
  auto tracked = std::make_shared<TrackedConnect>();
  auto running = track(connectXray(), tracked);
  // The recorder is not cleared in this test, so last("startVpn") is never null here and at first
  // still returns the earlier start. A changed tag is the sign that the new one has arrived;
  // clearing the calls would make this dereference a null pointer.
  ASSERT_TRUE(waitFor([&] { return attemptOf(*peer.recorder.last("startVpn")) != first; }));
  const std::string second = attemptOf(*peer.recorder.last("startVpn"));
  await(manager->disconnect());
  ASSERT_TRUE(waitFor([&] { return tracked->done; }));
  auto secondTracked = std::make_shared<TrackedConnect>();
  auto again = track(connectXray(), secondTracked);
  ASSERT_TRUE(waitFor([&] { return attemptOf(*peer.recorder.last("startVpn")) != second; }));
  const std::string third = attemptOf(*peer.recorder.last("startVpn"));

  peer.host->PostVpnEvent(late("connected", second));
  hostEvent(korvanta::MakeLogEvent("marker 2"));
  EXPECT_FALSE(secondTracked->done);
  EXPECT_EQ(manager->state().status(), VpnStatus::connecting);

  // Differs from the ignored event before it only in its attempt tag, which now belongs to the
  // running connect, and so completes it.
  peer.host->PostVpnEvent(late("connected", third));
  ASSERT_TRUE(waitFor([&] { return secondTracked->done; }));
  EXPECT_EQ(secondTracked->failure, nullptr) << messageOf(secondTracked->failure);
  EXPECT_EQ(manager->state().status(), VpnStatus::connected);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"connecting", "disconnecting", "disconnected",
                                                  "connecting", "connected"}));
}

// On a desktop whose proxy cannot be switched the connection still comes up; the user is
// told once, not at every connect, and the run log says so each time.
TEST_F(VpnManagerTest, AnUnsupportedDesktopIsToldOnce) {
  peer.os.proxySettings.isAvailable = false;
  make();
  std::vector<QString> notices;
  QObject::connect(manager.get(), &VpnManager::notice, [&](const QString& text) { notices.push_back(text); });
  for (int round = 0; round < 2; ++round) {
    await(connectXray());
    EXPECT_EQ(manager->state().status(), VpnStatus::connected);
    await(manager->disconnect());
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].toStdString(), VpnManager::kUnsupportedDesktopNotice);
  const auto lines = manager->runLog().lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       std::string("[VpnManager] ") + VpnManager::kUnsupportedDesktopNotice), 2);
}

// ---- host events -------------------------------------------------------------------------

TEST_F(VpnManagerTest, HostEventsBecomeStateChangesSamplesAndLogLines) {
  make();
  struct Step {
    const char* name;
    EncodableMap event;
    VpnStatus status;
    std::optional<std::string> error;
    std::int64_t bytesIn;
    std::chrono::milliseconds connectedTime;
  };
  using std::chrono::milliseconds;
  // The steps build on each other, so their order matters: "connected clears the error" needs the
  // error from the step before. Traffic values replace the old ones instead of adding up, so
  // bytesIn goes from 1234 back to 0 when "12x" cannot be parsed.
  const Step steps[] = {
      {"error with text", {{"type", "state"}, {"status", "error"}, {"error", "dns"}},
       VpnStatus::error, "dns", 0, milliseconds(0)},
      {"connected clears the error", {{"type", "state"}, {"status", "connected"}},
       VpnStatus::connected, std::nullopt, 0, milliseconds(0)},
      {"numeric strings count", {{"type", "traffic"}, {"bytesIn", "1234"}, {"bytesOut", 7},
                                 {"connectedMs", std::int64_t{5000}}},
       VpnStatus::connected, std::nullopt, 1234, milliseconds(5000)},
      {"missing and unparsable read as zero", {{"type", "traffic"}, {"bytesIn", "12x"},
                                               {"bytesInPerSec", 2.9}},
       VpnStatus::connected, std::nullopt, 0, milliseconds(0)},
      {"unknown status is disconnected", {{"type", "state"}, {"status", "resting"}},
       VpnStatus::disconnected, std::nullopt, 0, milliseconds(0)},
      {"paused is accepted", {{"type", "state"}, {"status", "paused"}, {"error", "x"}},
       VpnStatus::paused, "x", 0, milliseconds(0)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    hostEvent(step.event);
    const VpnState& s = manager->state();
    EXPECT_EQ(s.status(), step.status);
    EXPECT_EQ(s.errorMessage(), step.error);
    EXPECT_EQ(s.bytesIn(), step.bytesIn);
    EXPECT_EQ(s.connectedTime(), step.connectedTime);
  }
  // Only the two traffic events give samples. In the second, the rate 2.9 is cut to 2, the
  // unparsable "12x" becomes 0, and the absent fields read as 0.
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0], (VpnTraffic{1234, 7, 0, 0, std::chrono::milliseconds(5000)}));
  EXPECT_EQ(samples[1], (VpnTraffic{0, 0, 2, 0, std::chrono::milliseconds(0)}));

  hostEvent({{"type", "log"}, {"line", "core says hi"}});
  // Host log lines are stored with the prefix "[XRAY] ", which tells them apart from the manager's
  // own "[VpnManager] " lines in the same log.
  EXPECT_EQ(manager->runLog().lines().back(), "[XRAY] core says hi");
}

// ---- a connection the manager did not start --------------------------------------------

EncodableMap connectedElsewhere(std::optional<std::string> family) {
  // No attempt tag is added here, unlike the late events in the attempt tests, which are tagged
  // and ignored.
  EncodableMap event = korvanta::MakeStateEvent("connected", "");
  event["serverId"] = "node-9";
  if (family) event["family"] = *family;
  return event;
}

TEST_F(VpnManagerTest, AConnectionItDidNotStartIsAdopted) {
  const DesktopProxy own{DesktopProxy::Mode::None, "", 0, "", 0, "", ""};
  managerSettings.trafficInterval = std::chrono::milliseconds(5);
  // The host's event carries only a server id, so the display name has to come from this lookup.
  // It returns no name for ids it does not know.
  managerSettings.nodeName = [](const std::string& id) -> std::optional<std::string> {
    if (id == "node-9") return "大阪 09";
    return std::nullopt;
  };
  struct Case {
    const char* name;
    std::optional<std::string> family;
    bool proxy;  // only an Xray run has the local inbounds a proxy points at
  };
  const Case cases[] = {{"xray", "xray", true}, {"openvpn", "openvpn", false}, {"unnamed", std::nullopt, false}};
  make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer.os.proxySettings.current = own;
    peer.recorder.calls.clear();
    // Left over from an earlier connection of its own; none of it may carry over.
    hostEvent(korvanta::MakeStateEvent("error", "an earlier failure"));

    hostEvent(connectedElsewhere(c.family));
    const VpnState& s = manager->state();
    EXPECT_EQ(s.status(), VpnStatus::connected);
    EXPECT_EQ(s.serverId(), "node-9");
    EXPECT_EQ(s.serverName(), "大阪 09");
    EXPECT_TRUE(s.connectedSince().has_value());
    EXPECT_FALSE(s.errorMessage().has_value());
    EXPECT_TRUE(manager->probeLoopActive());
    EXPECT_EQ(manager->systemProxyOn(), c.proxy);
    ASSERT_TRUE(waitFor([&] { return peer.recorder.last("getTraffic") != nullptr; }));
    if (c.proxy) {
      // systemProxyOn() already reads true at this point, but the switch itself still has to reach
      // the host, so the desktop's setting is waited for.
      ASSERT_TRUE(waitFor([&] { return peer.os.proxySettings.current.socksPort == 10808; }));
    }
    EXPECT_EQ(peer.recorder.last("setSystemProxy") != nullptr, c.proxy);
    // The core is already running, so adopting it must not start it again.
    EXPECT_EQ(peer.recorder.last("startVpn"), nullptr);

    // Disconnecting ends it like one of its own.
    peer.recorder.calls.clear();
    await(manager->disconnect());
    EXPECT_EQ(peer.recorder.last("clearSystemProxy") != nullptr, c.proxy);
    EXPECT_NE(peer.recorder.last("stopVpn"), nullptr);
    EXPECT_EQ(manager->state(), VpnState());
    EXPECT_EQ(peer.os.proxySettings.current, own);
  }
}

TEST_F(VpnManagerTest, AnEndTheHostReportsPutsTheProxyBack) {
  // A manual proxy with a real address, so that restoring it cannot be mistaken for merely
  // switching the proxy off.
  const DesktopProxy own{DesktopProxy::Mode::Manual, "", 0, "10.0.0.1", 3128, "localhost", ""};
  struct Case {
    const char* name;
    bool adopted;  // else connected by the manager itself
    const char* status;
    bool stillHeld;  // an error (a failing health check) may leave the core running
  };
  const Case cases[] = {
      {"adopted, then disconnected", true, "disconnected", false},
      {"adopted, then an error", true, "error", true},
      {"own connection, core gone", false, "disconnected", false},
  };
  make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer.os.proxySettings.current = own;
    if (c.adopted) {
      hostEvent(connectedElsewhere("xray"));
    } else {
      await(connectXray());
    }
    ASSERT_TRUE(waitFor([&] { return peer.os.proxySettings.current.socksPort == 10808; }));
    ASSERT_TRUE(manager->probeLoopActive());

    peer.recorder.calls.clear();
    hostEvent(korvanta::MakeStateEvent(c.status, "xray exited"));
    EXPECT_EQ(name(manager->state().status()), c.status);
    EXPECT_EQ(manager->state().errorMessage(), "xray exited");
    EXPECT_FALSE(manager->systemProxyOn());
    EXPECT_FALSE(manager->probeLoopActive());
    // The manager reports the proxy as off at once, while the desktop's old setting returns only
    // after the host has handled the call.
    ASSERT_TRUE(waitFor([&] { return peer.os.proxySettings.current == own; }));
    EXPECT_EQ(peer.recorder.methods(), std::vector<std::string>{"clearSystemProxy"});

    // A later disconnect ends what may still be up, and only that.
    await(manager->disconnect());
    // After "disconnected" nothing is left to stop, so no stopVpn is sent. After "error" the core
    // may still be running, so the manager keeps hold of it and the later disconnect stops it.
    EXPECT_EQ(peer.recorder.last("stopVpn") != nullptr, c.stillHeld);
    EXPECT_EQ(manager->state().status(), VpnStatus::disconnected);
  }
}

TEST_F(VpnManagerTest, TheRunLogKeepsTheNewestLines) {
  managerSettings.runLogCapacity = 3;
  make();
  std::vector<QString> appended;
  QObject scope;  // the connection ends with this test's locals
  QObject::connect(manager.get(), &VpnManager::logAppended, &scope,
                   [&](const QString& line) { appended.push_back(line); });
  for (int i = 0; i < 5; ++i) hostEvent(korvanta::MakeLogEvent("line " + std::to_string(i)));
  EXPECT_EQ(manager->runLog().lines(),
            (std::vector<std::string>{"[XRAY] line 2", "[XRAY] line 3", "[XRAY] line 4"}));
  EXPECT_EQ(appended.size(), 5u);
}

TEST_F(VpnManagerTest, TrafficIsPolledWhileConnected) {
  // Canned statistics output for the inbound tagged tun-in. The counters are strings: downlink
  // "64" is expected as bytesIn and uplink "16" as bytesOut.
  peer.os.launcher.setStatsOutput(
      R"({"stat":[{"name":"inbound>>>tun-in>>>traffic>>>downlink","value":"64"},)"
      R"({"name":"inbound>>>tun-in>>>traffic>>>uplink","value":"16"}]})");
  managerSettings.trafficInterval = std::chrono::milliseconds(5);
  make();
  await(connectXray());
  ASSERT_TRUE(waitFor([&] { return manager->state().bytesIn() == 64; }));
  EXPECT_EQ(manager->state().bytesOut(), 16);
  EXPECT_EQ(manager->state().status(), VpnStatus::connected);
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.back().bytesIn, 64);
  const auto methods = peer.recorder.methods();
  EXPECT_NE(std::find(methods.begin(), methods.end(), "getTraffic"), methods.end());
}

// ---- credentials in debug output ----------------------------------------------------

std::vector<std::string>* gCaptured = nullptr;
// Qt takes a plain function pointer as its message handler, so the target vector has to be reached
// through a global. Messages are only collected here, not passed on to the previous handler.
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (gCaptured) gCaptured->push_back(text.toStdString());
}

TEST_F(VpnManagerTest, TheConnectTraceShowsTheConfigurationMasked) {
  make();
  std::vector<std::string> captured;
  gCaptured = &captured;
  const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
  await(connectXray());
  // The previous handler goes back before the pointer is cleared and before the local vector ends,
  // so no message can be written to a vector that is gone.
  qInstallMessageHandler(previous);
  gCaptured = nullptr;
  const auto trace = std::find_if(captured.begin(), captured.end(), [](const std::string& l) {
    return l.find("config=") != std::string::npos;
  });
  ASSERT_NE(trace, captured.end());
  EXPECT_NE(trace->find("node.example"), std::string::npos);
  // Checks each captured message, not only the trace line, so the id may not slip out through
  // another message during the connect either.
  for (const std::string& line : captured) EXPECT_EQ(line.find("secret-uuid"), std::string::npos) << line;
}

// ---- reachability probe --------------------------------------------------------------

class ClosedPort {
 public:
  // A loopback port that refuses connections: bound, then released.
  ClosedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    // Read while the server still listens, since serverPort() returns 0 once it has closed. The
    // server closes when the constructor returns; only the number is kept.
    port = server.serverPort();
  }
  quint16 port = 0;
};

HostResolver answering(std::vector<QHostAddress> addresses, std::optional<QString> error = {}) {
  // The captured values belong to the lambda object, not to the coroutine's frame. That works
  // because the body starts eagerly and returns without suspending; with a co_await before their
  // use, they could be read after the lambda is gone.
  return [addresses, error](QString, std::chrono::milliseconds) -> QCoro::Task<HostLookupResult> {
    co_return HostLookupResult{addresses, error};
  };
}

TEST_F(VpnManagerTest, TheProbeRecordsWhetherTheTunnelCarriesTraffic) {
  QTcpServer open;
  ASSERT_TRUE(open.listen(QHostAddress::LocalHost));
  // Created while the open server holds its port, so the two ports cannot be the same.
  const ClosedPort closed;
  const TcpProbeTarget refusing{QStringLiteral("127.0.0.1"), closed.port};
  const TcpProbeTarget accepting{QStringLiteral("127.0.0.1"), open.serverPort()};
  make();
  hostEvent(korvanta::MakeStateEvent("connected", ""));

  const std::string dnsBroken =
      " (but raw TCP still reachable — the tunnel carries traffic, DNS resolution is what is "
      "broken)";
  const std::string allDown = " (raw TCP unreachable too — the whole tunnel is down)";
  struct Case {
    const char* name;
    std::string host;
    HostResolver resolver;
    std::vector<TcpProbeTarget> targets;
    std::optional<std::string> error;  // none: verified
  };
  // A loopback answer counts as no usable address, whether it comes from the fake or the system
  // resolver. After a failed lookup the TCP targets decide the explanation: one that accepts is
  // enough for "DNS is broken", even after a refusal, and an empty list counts as down. A usable
  // address verifies the tunnel although the only TCP target refuses.
  const Case cases[] = {
      {"loopback answer, then TCP", "probe.test", answering({QHostAddress::LocalHost}),
       {refusing, accepting}, "tunnel not reachable: DNS returned no usable address" + dnsBroken},
      {"system resolver on localhost", "localhost", nullptr, {refusing},
       "tunnel not reachable: DNS returned no usable address" + allDown},
      {"lookup failure", "probe.test", answering({}, QStringLiteral("Host not found")),
       {accepting}, "tunnel not reachable: DNS lookup failed: Host not found" + dnsBroken},
      {"no addresses", "probe.test", answering({}), {}, "tunnel not reachable: DNS returned no usable address" + allDown},
      {"usable answer verifies and clears", "probe.test",
       answering({QHostAddress(QStringLiteral("10.1.2.3"))}), {refusing}, std::nullopt},
      {"verified again", "probe.test", answering({QHostAddress(QStringLiteral("10.1.2.3"))}),
       {refusing}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TunnelProbeSettings probe;
    probe.host = c.host;
    probe.resolver = c.resolver;
    probe.tcpTargets = c.targets;
    // The same manager serves all the cases, so results carry over: the fifth case has to clear
    // the error the fourth one left.
    manager->setProbeSettings(probe);
    await(manager->probeTunnel());
    const VpnState& s = manager->state();
    // A failed probe only marks the tunnel as unverified and sets the error text; it does not end
    // the connection.
    EXPECT_EQ(s.status(), VpnStatus::connected);
    EXPECT_EQ(s.tunnelVerified(), !c.error.has_value());
    EXPECT_EQ(s.errorMessage(), c.error);
    EXPECT_EQ(s.isFullyOnline(), !c.error.has_value());
  }
  const auto lines = manager->runLog().lines();
  auto count = [&](const std::string& needle) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(needle) != std::string::npos;
    });
  };
  // Logged on the transition only.
  EXPECT_EQ(count("[VPN-PROBE] tunnelVerified=true (Google reachable)"), 1);
  // The first and third cases reach the open port, which makes two. Likewise "DNS OK" appears
  // twice, for the last two cases, but the change to verified only once, because the sixth case
  // finds it already verified.
  EXPECT_EQ(count("[VPN-PROBE] TCP OK via 127.0.0.1:" + std::to_string(open.serverPort())), 2);
  EXPECT_GE(count("[VPN-PROBE] TCP 127.0.0.1:" + std::to_string(closed.port) + " failed: "), 2);
  EXPECT_EQ(count("[VPN-PROBE] DNS OK -> 10.1.2.3"), 2);
}

// A host end that answers nothing until the test says so.
class HoldingMessenger final : public korvanta::BinaryMessenger {
 public:
  // Notes the channel and method and keeps the reply callback without calling it, so the caller
  // stays suspended. A message that cannot be decoded as a method call is noted as "?".
  void send(const std::string& channel, korvanta::MessageBytes message, korvanta::BinaryReply onReply) override {
    const auto call = korvanta::StandardMethodCodec::decodeMethodCall(message);
    held.push_back({channel + " " + (call ? call.value().method : "?"), std::move(onReply)});
  }
  // Drops the handler, so no host event can reach the manager and only the test's own replies
  // could move the connect on.
  void setMessageHandler(const std::string&, korvanta::BinaryMessageHandler) override {}

  std::vector<std::pair<std::string, korvanta::BinaryReply>> held;
};

// The app closing while a connect waits for the host: the manager ends with its calls in
// flight, and their late answers must not run on what is gone.
TEST(VpnManagerLifetime, AnswersThatComeAfterTheManagerEndedAreDropped) {
#if defined(__SANITIZE_ADDRESS__)
  // The abandoned connect is never resumed, so its coroutine frames stay allocated: that
  // is the point, not a leak to report.
  __lsan::ScopedDisabler abandonedFrames;
#endif
  test_support::ensureCoreApplication();
  HoldingMessenger host;
  VpnManagerSettings settings;
  settings.probeFirstDelay = kNeverMs;
  auto manager = std::make_unique<VpnManager>(host, settings);
  manager->init();
  QCoro::Task<void> connecting = manager->connect(kXrayConfig, tunnelOptions(), "node-1", "东京 01");
  // The two entries are the listen request and the permission request. Both are there without
  // running the event loop, because the connect ran eagerly up to its first host call.
  ASSERT_EQ(host.held.size(), 2u);
  EXPECT_EQ(host.held[1].first, std::string(VpnManager::kMethodChannel) + " requestPermission");

  manager.reset();
  // Answers with success, which would let a connect that is still wired up carry on. Its next
  // request would then show up in the final list of calls.
  for (auto& [call, reply] : host.held)
    if (reply) reply(korvanta::StandardMethodCodec::encodeSuccessEnvelope(true));
  QCoreApplication::processEvents();
  EXPECT_FALSE(connecting.isReady()) << "the connect went on after its manager ended";
  // Only the subscription's end follows, from the manager's own end.
  std::vector<std::string> asked;
  for (const auto& held : host.held) asked.push_back(held.first);
  EXPECT_EQ(asked, (std::vector<std::string>{"com.korvanta/vpn_events listen", "com.korvanta/vpn requestPermission",
                                             "com.korvanta/vpn_events cancel"}));
}

}  // namespace
}  // namespace korvanta::app
