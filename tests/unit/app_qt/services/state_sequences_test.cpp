// The states a user sees over a connection's life, from three places at once: the state
// the window's screens copy (the manager's published status), the tray icon (what the
// container's binding sends on "com.korvanta/tray") and the command line's printout. The
// host is the real VPN service on the fake OS layer; each case starts from a fresh scene.
#include "tests/unit/app_qt/vpn/vpn_peer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/protocols/protocol_parser.h"
#include "app/base/storage/local_storage.h"
#include "app/base/vpn/state_line.h"
#include "app/composition/provider_container.h"
#include "app/services/connect_orchestrator.h"
#include "app/state/server_list_notifier.h"
#include "app/state/settings_notifier.h"
#include "app/vpn/vpn_manager.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/app_qt/account/memory_credential_store.h"
#include "tests/unit/app_qt/api/await_task.h"
#include "tests/unit/app_qt/services/tray_host.h"

namespace korvanta::app {
namespace {

using test_support::await;
using test_support::waitFor;
using Lines = std::vector<std::string>;

// Makes a node from a share link as a subscription would. The id is then overwritten with a fixed
// one so that cases can select "a" or "b". A link that does not parse throws at once, so broken
// test data does not show up later as a failed connection.
ServerNode node(const std::string& id, const std::string& link) {
  const auto parsed = ProtocolParser::parseSingle(link);
  if (!parsed) throw std::runtime_error("test link did not parse: " + link);
  ServerNode n = ServerNode::fromParsed(*parsed, "sub-1");
  n.id = id;
  return n;
}

// One app over one host, with the three observers attached.
struct Scene {
  // The host settings are tuned before the peer starts, so the service starts with them. The nodes
  // are stored before the container is made, and the list is refreshed before "a" is selected, so
  // the selection finds its node.
  explicit Scene(const std::function<void(korvanta::VpnHostSettings&)>& tuneHost) {
    if (tuneHost) tuneHost(peer.settings);
    peer.start();
    storage.init(dir.path() / "preferences.json");
    storage.saveServers({node("a", "trojan://pw@203.0.113.9:443?security=tls&sni=a.example#东京 01"),
                         node("b", "trojan://pw@203.0.113.10:443?security=tls&sni=b.example#大阪 02")});
    ProviderSettings settings;
    settings.apiBaseUrl = "http://127.0.0.1:9";  // nothing here signs in
    settings.credentialStore = [] { return std::make_unique<test_support::MemoryCredentialStore>(); };
    settings.unreadPollInterval = std::chrono::hours(1);
    settings.vpn.probeFirstDelay = std::chrono::hours(1);
    settings.vpn.trafficInterval = std::chrono::milliseconds(5);  // samples republish the state
    settings.vpn.diagnostics = [](const std::string&, const std::string&, const std::optional<std::string>&) {};
    container = std::make_unique<ProviderContainer>(*peer.ends.app, std::move(settings), storage);
    container->serverList().refresh();
    container->settings().selectServer("a");
    container->bindAppListeners();
    // The tray service sends nothing until it has been initialised, so this is awaited before a
    // case can change the state; otherwise the tray's list would lack the first changes.
    await(container->trayService().ensureInitialized());
    // The window list and the printout are filled from the same signal, but each filters repeats
    // in its own way: the window by the status text, the printout by whatever the line printer
    // returns, which may be nothing.
    QObject::connect(&manager(), &VpnManager::stateChanged, &observing, [this](const VpnState& s) {
      const std::string status(name(s.status()));
      // The traffic samples publish the state again with the same status. Connected, connected,
      // connected is therefore kept as one entry, as a user would see it.
      if (status != windowStatus) window.push_back(status);
      windowStatus = status;
      if (const auto line = printout.next(s)) cli.push_back(*line);
    });
  }
  // The disconnect is awaited while the container and the host are both alive. The container is
  // then destroyed and the loop run once more, before the members below it go away.
  ~Scene() {
    if (container) await(manager().disconnect());
    container.reset();
    QCoreApplication::processEvents();
  }

  VpnManager& manager() { return container->vpnManager(); }
  ConnectOrchestrator& orchestrator() { return container->connectOrchestrator(); }
  Lines trayStates() const { return trayHost.states(); }

  // What the observers saw so far is the precondition, not the case.
  void forget() {
    QCoreApplication::processEvents();
    window.clear();
    cli.clear();
    trayHost.calls.clear();
  }

  // Needs a scene that is not connected, as the button toggles. The assertions leave only this
  // function when they fail, so the caller has to check for a fatal failure before it goes on.
  void connectTo(const std::string& id) {
    container->settings().selectServer(id);
    await(orchestrator().toggleFromButton());
    ASSERT_EQ(manager().state().status(), VpnStatus::connected)
        << manager().state().errorMessage().value_or("");
    // A few traffic samples: they must not show up as changes.
    const auto bytesSeen = peer.recorder.calls.size();
    // Waits for at least three further calls on the peer's recorder, which come quickly with the
    // sample interval of 5 ms. The case then starts with samples already flowing.
    ASSERT_TRUE(waitFor([&] { return peer.recorder.calls.size() > bytesSeen + 2; }));
  }

  // The order of the members matters: the tray host is built on the peer's host end, and the
  // container uses the peer and the storage, so it is declared after them.
  test_support::VpnPeer peer;
  korvanta::test_support::TempDir dir{"korvanta-sequences-"};
  LocalStorage storage;
  test_support::TrayHost trayHost{*peer.ends.host};
  std::unique_ptr<ProviderContainer> container;
  StateLinePrinter printout;
  // Context object of the state connection. When it is destroyed Qt drops the connection, so the
  // lambda is not called on a scene that is gone.
  QObject observing;
  std::string windowStatus = "disconnected";  // what the screens show now
  Lines window;
  Lines cli;
};

// One row of the table: how to prepare the host and the scene, what to do, and what each observer
// must list from then on. The first two functions may be null, which means nothing to prepare.
struct Case {
  const char* name;
  std::function<void(korvanta::VpnHostSettings&)> tuneHost;
  std::function<void(Scene&)> before;  // brings the scene to where the case starts
  std::function<void(Scene&)> act;
  Lines window;
  Lines tray;
  Lines cli;  // a line that ends in "…" is matched by its beginning
};

// Compares the lists line by line, with the same length required, so a change too many fails as
// well as a missing one. An expected "状态: error — …" accepts a line with that beginning, whatever
// message follows.
bool linesMatch(const Lines& seen, const Lines& expected) {
  if (seen.size() != expected.size()) return false;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const std::string& want = expected[i];
    // Kept as a string because the character takes several bytes in UTF-8; its size, not 1, has to
    // be cut off the end.
    const std::string ellipsis = "…";
    if (want.size() >= ellipsis.size() && want.compare(want.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
      // Searching backwards from position 0 can only match at the very start, so this is a test
      // for the prefix.
      if (seen[i].rfind(want.substr(0, want.size() - ellipsis.size()), 0) != 0) return false;
    } else if (seen[i] != want) {
      return false;
    }
  }
  return true;
}

TEST(StateSequences, EachObserverSeesOnlyRealChanges) {
  const auto connectedToA = [](Scene& s) { s.connectTo("a"); };
  // The tray has no text for an error, so where the window ends in "error" the tray ends in
  // "disconnected". Switching nodes goes straight to connecting in all three lists: the end of the
  // old connection is not shown as a disconnect.
  const Case cases[] = {
      {"connect by the button", nullptr, nullptr,
       [](Scene& s) { await(s.orchestrator().toggleFromButton()); },
       {"connecting", "connected"},
       {"connecting", "connected"},
       {"状态: connecting", "状态: connected"}},
      {"connect by the tray", nullptr, nullptr,
       [](Scene& s) { await(s.orchestrator().toggleFromTray(true)); },
       {"connecting", "connected"},
       {"connecting", "connected"},
       {"状态: connecting", "状态: connected"}},
      {"disconnect", nullptr, connectedToA,
       [](Scene& s) { await(s.orchestrator().toggleFromButton()); },
       {"disconnecting", "disconnected"},
       {"disconnecting", "disconnected"},
       {"状态: disconnecting", "状态: disconnected"}},
      {"switch to another node", nullptr, connectedToA,
       [](Scene& s) {
         s.container->settings().selectServer("b");
         await(s.orchestrator().connectSelected());
         EXPECT_EQ(s.manager().state().serverId(), "b");
       },
       {"connecting", "connected"},
       {"connecting", "connected"},
       {"状态: connecting", "状态: connected"}},
      {"a switch that fails", nullptr, connectedToA,
       [](Scene& s) {
         s.peer.os.launcher.setScript({.exitAfterMs = 0, .exitCode = 23});  // the next core gives up
         s.container->settings().selectServer("b");
         await(s.orchestrator().connectSelected());
       },
       {"connecting", "error"},
       {"connecting", "disconnected"},
       {"状态: connecting", "状态: error — …"}},
      {"core crash", nullptr, connectedToA,
       [](Scene& s) { s.peer.os.launcher.lastChild()->exitNow(137); },
       {"disconnected"},
       {"disconnected"},
       {"状态: disconnected — xray exited unexpectedly (code 137)…"}},
      {"the host's health check fails",
       [](korvanta::VpnHostSettings& host) { host.xrayTimings.healthPeriodMs = 5; },
       connectedToA,
       [](Scene& s) { s.peer.os.nameResolver.setDefault(false); },
       {"error"},
       {"disconnected"},
       {"状态: error — xray is running but the tunnel is not working: …"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(c.tuneHost);
    if (c.before) c.before(scene);
    // A failed assertion in the preparation only leaves connectTo, so it is checked here. Going on
    // would run the case on a scene that never connected and report misleading lists.
    if (::testing::Test::HasFatalFailure()) return;
    scene.forget();
    c.act(scene);
    // Polls until all three lists match, because the tray's messages arrive through the event loop
    // later than the window's state.
    const bool settled = waitFor([&] {
      return linesMatch(scene.window, c.window) && scene.trayStates() == c.tray &&
             linesMatch(scene.cli, c.cli);
    });
    // Anything still on its way would be a change too many.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The lists are compared again after the extra event passes. The flag only says that they
    // matched at one moment, and a late repeat would make a list longer by now. Printing the lists
    // shows which change was missing or too many.
    EXPECT_TRUE(settled);
    EXPECT_TRUE(linesMatch(scene.window, c.window)) << ::testing::PrintToString(scene.window);
    EXPECT_EQ(scene.trayStates(), c.tray);
    EXPECT_TRUE(linesMatch(scene.cli, c.cli)) << ::testing::PrintToString(scene.cli);
  }
}

}  // namespace
}  // namespace korvanta::app
