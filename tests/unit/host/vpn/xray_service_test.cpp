// XrayService's Start, Stop and tunnel set-up on the in-memory OS layer.

#include "runner/vpn/xray_service.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "runner/platform/core_texts.h"
#include "tests/unit/host/vpn/xray_harness.h"

namespace korvanta {
namespace {

using vpn_test::XrayHarness;
using Statuses = std::vector<std::string>;

// The line breaks and spaces count: the stored file is compared with this text byte for byte, so a
// service that parsed the JSON and wrote it out again would fail. The empty inbound list is
// accepted because a tunnel start does not ask for an inbound, unlike a proxy-only start.
constexpr const char* kConfig = "{\n  \"inbounds\": []\n}\n";

// Both conditions have to hold for the same IPv4 route. A default route on another interface, or
// one that exists for IPv6 alone, gives false.
bool hasDefaultRouteOn(FakeNetworkConfig& network, std::uint32_t index) {
  for (const Route& route : network.routes(IpFamily::V4)) {
    if (route.interfaceIndex == index && route.isDefault()) return true;
  }
  return false;
}

// Follows one run in order: what was spawned, what was written, how the device was set up, and
// then what Stop takes back. The status lists are exact and leave no room for a "connected", so no
// health probe may have succeeded by the time they are read.
TEST(XrayServiceStartTest, RunsTheCoreAndConfiguresItsDeviceUntilStop) {
  XrayHarness h;
  const std::uint32_t device = h.addDevice();
  XrayService& service = h.make();

  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options())) << service.LastError();

  // The monitor spawns its statistics queries through the same launcher, so more entries may
  // follow. The core comes first, which is why index 0 is examined and the length is left open.
  const std::vector<ProcessSpec> specs = h.os.launcher.specs();
  ASSERT_FALSE(specs.empty());
  EXPECT_EQ(specs[0].program, h.corePath().string());
  EXPECT_EQ(specs[0].arguments,
            (std::vector<std::string>{"run", "-c", h.configPath().string(), "-format", "json"}));
  EXPECT_EQ(specs[0].workingDirectory, h.settings.coreFolder.string());

  // The configuration is written as received, readable by its owner only.
  EXPECT_EQ(h.text(h.configPath()), kConfig);
  EXPECT_TRUE(h.os.fileStore.isPrivate(h.configPath()));
  EXPECT_TRUE(h.os.fileStore.isPrivate(h.settings.privateFolder));

  EXPECT_TRUE(hasDefaultRouteOn(h.os.netConfig, device));
  EXPECT_EQ(h.os.netConfig.linkDns(device), (std::vector<std::string>{"1.1.1.1", "8.8.8.8"}));
  EXPECT_TRUE(h.recorder.hasLog("[vpn] xray alive; tunnel device korvanta up"));
  EXPECT_TRUE(h.recorder.hasLog("[vpn-tun] install ok on attempt 1"));
  EXPECT_TRUE(
      h.recorder.hasLog("[vpn] all 3 worker threads started; XrayService::Start returning true"));
  // Start begins with a Stop of its own, and Stop reports "disconnected" even when nothing runs.
  // That is why this event comes before "connecting" on a fresh service.
  EXPECT_EQ(h.recorder.statuses(), (Statuses{"disconnected", "connecting"}));
  EXPECT_EQ(service.LogPath(), h.logPath().string());

  // Held across Stop, so that the counts below belong to the child of this run.
  const auto child = h.os.launcher.lastChild();
  service.Stop();

  EXPECT_EQ(h.recorder.statuses(), (Statuses{"disconnected", "connecting", "disconnected"}));
  EXPECT_EQ(child->terminateCount(), 1);
  EXPECT_TRUE(child->outputClosed());
  // The configuration goes with the run, while the core's log outlives it: its path was given out
  // by LogPath() and must still lead to a file.
  EXPECT_FALSE(h.os.fileStore.exists(h.configPath()));
  EXPECT_TRUE(h.os.fileStore.exists(h.logPath()));
  // Stop undoes the tunnel configuration, including the DNS switch, which is not tied
  // to the device on every system.
  EXPECT_EQ(h.os.netConfig.linkDns(device), std::nullopt);
  EXPECT_FALSE(hasDefaultRouteOn(h.os.netConfig, device));
  // No event of a clean run may carry an error text, and that includes the "disconnected" that
  // Stop sends.
  for (const auto& state : h.recorder.states()) EXPECT_EQ(state.error, "");
}

// The core reads its configuration as it starts: it must be complete, and never readable
// by anyone else, by then.
TEST(XrayServiceStartTest, TheConfigurationIsWrittenPrivatelyBeforeTheCoreStarts) {
  XrayHarness h;
  h.addDevice();
  // Stays empty until the core is spawned. If the hook never ran, the comparison with kConfig
  // would fail, because an empty optional equals no string.
  std::optional<std::string> seenByCore;
  bool privateForCore = false;
  // The check has to sit in the spawn hook. Looking at the files after Start returns would not
  // show whether they were complete and private when the core began to read them.
  h.os.launcher.onSpawn([&h, &seenByCore, &privateForCore](const ProcessSpec& spec) {
    // Statistics queries pass through this hook too. Without the filter, a later one from the
    // monitor thread could overwrite what was recorded for the core while the test is reading it.
    if (FakeProcessLauncher::isStatsQuery(spec)) return;
    seenByCore = h.os.fileStore.content(h.configPath());
    privateForCore = h.os.fileStore.isPrivate(h.configPath());
  });
  XrayService& service = h.make();

  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options())) << service.LastError();
  EXPECT_EQ(seenByCore, kConfig);
  EXPECT_TRUE(privateForCore);
  service.Stop();
}

// The Stop inside the second Start ends the first core before another is spawned. Three
// "disconnected" events result: one from each Start and one from the explicit Stop at the end.
TEST(XrayServiceStartTest, StartingTwiceStopsTheFirstRunFirst) {
  XrayHarness h;
  h.addDevice();
  XrayService& service = h.make();

  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  const auto first = h.os.launcher.lastChild();
  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  EXPECT_EQ(first->terminateCount(), 1);
  // Counts runs of the core alone. The monitor of the first run may have spawned statistics
  // queries by now, and those would make the length of specs() vary.
  EXPECT_EQ(h.os.launcher.runSpawnCount(), 2u);
  service.Stop();

  EXPECT_EQ(h.recorder.statuses(),
            (Statuses{"disconnected", "connecting", "disconnected", "connecting", "disconnected"}));
}

// Stopping a service that never ran still sends its one event, but spawns nothing and does not
// touch the network layer. Callers can thus call Stop without asking first whether a run exists.
TEST(XrayServiceStartTest, StopWhenIdleOnlyReportsDisconnected) {
  XrayHarness h;
  XrayService& service = h.make();
  service.Stop();
  EXPECT_EQ(h.recorder.statuses(), (Statuses{"disconnected"}));
  EXPECT_TRUE(h.os.launcher.specs().empty());
  EXPECT_TRUE(h.os.netConfig.calls().empty());
}

// Each row breaks one step that comes before a running core. spawnAttempts tells the checks made
// ahead of the spawn (0) from a refused spawn (1), where the launcher records the attempt although
// no process comes of it. No row gets as far as "connecting".
TEST(XrayServiceStartTest, FailuresBeforeTheCoreRunsLeaveOnlyTheFirstStopsEvent) {
  struct Case {
    const char* name;
    std::function<void(XrayHarness&)> arrange;
    // A function and not a string, because most of these messages contain paths of the harness,
    // and each row builds a harness of its own.
    std::function<std::string(const XrayHarness&)> expectedError;
    std::size_t spawnAttempts;
  };
  const Case cases[] = {
      {"core folder not set", [](XrayHarness& h) { h.settings.coreFolder.clear(); },
       [](const XrayHarness&) {
         return std::string("xray exe dir not registered (call RegisterVpnChannels first)");
       },
       0},
      {"core missing", [](XrayHarness& h) { h.os.fileStore.remove(h.corePath()); },
       [](const XrayHarness& h) {
         return core_text::XrayMissing(h.corePath());
       },
       0},
      {"spawn refused",
       [](XrayHarness& h) { h.os.launcher.refuseSpawns(SysStatus::fromErrno(EACCES)); },
       [](const XrayHarness& h) {
         return core_text::SpawnFailed(h.corePath(), SysStatus::fromErrno(EACCES));
       },
       1},
      {"private folder in the way",
       [](XrayHarness& h) {
         // A file where the private folder should be.
         h.os.fileStore.addFile(h.settings.privateFolder);
       },
       [](const XrayHarness& h) {
         return "cannot write xray config to " + h.configPath().string();
       },
       0},
      {"configuration not writable",
       [](XrayHarness& h) {
         h.os.fileStore.failWrites(h.configPath(), SysStatus::fromErrno(ENOSPC));
       },
       [](const XrayHarness& h) {
         return "cannot write xray config to " + h.configPath().string();
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XrayHarness h;
    h.addDevice();
    // Runs after addDevice(), so a missing device cannot be the cause of a failure, and before
    // make(), so that changed settings and files are in place when the service is built.
    c.arrange(h);
    XrayService& service = h.make();
    EXPECT_FALSE(service.Start(kConfig, XrayHarness::options()));
    EXPECT_EQ(service.LastError(), c.expectedError(h));
    EXPECT_EQ(h.os.launcher.specs().size(), c.spawnAttempts);
    EXPECT_EQ(h.recorder.statuses(), (Statuses{"disconnected"}));
  }
}

TEST(XrayServiceStartTest, ACoreThatExitsDuringTheWaitFailsAndStartsNoWorker) {
  XrayHarness h;
  // No device appears; the core gives up after a moment with code 23.
  h.settings.timings.stabiliseMs = 60'000;
  // The exit after 20 ms lies far inside the 60 s that the start is allowed to wait. Start can
  // therefore fail in good time only by noticing that the core has ended; a start that just waited
  // would hold the test for a minute.
  h.os.launcher.setScript({.outputChunks = {"Failed to start: tun: operation not permitted\n"},
                           .exitAfterMs = 20,
                           .exitCode = 23});
  XrayService& service = h.make();

  EXPECT_FALSE(service.Start(kConfig, XrayHarness::options()));
  EXPECT_EQ(service.LastError(), "xray exited immediately (code 23) — " +
                                     core_text::XrayTunnelStartFailed() + "; see xray log");
  // What the core said is where the message points.
  EXPECT_EQ(h.text(h.logPath()), "Failed to start: tun: operation not permitted\n");
  EXPECT_TRUE(h.recorder.hasLog("Failed to start: tun: operation not permitted"));
  EXPECT_EQ(service.LogPath(), h.logPath().string());
  // Left for the next start to overwrite.
  EXPECT_TRUE(h.os.fileStore.exists(h.configPath()));

  service.Stop();  // would join workers if there were any
  // A monitor line, a name lookup and a statistics query would each be the trace of a worker. All
  // three are checked, so a worker started too early shows up whichever it is.
  EXPECT_FALSE(h.recorder.hasLog("MonitorLoop entered"));
  EXPECT_EQ(h.os.nameResolver.callCount(), 0u);
  EXPECT_EQ(h.os.launcher.statsQueryCount(), 0u);
  // One event comes from the Stop inside Start and one from the explicit Stop. The failure itself
  // adds none, unlike a failed tunnel set-up, which calls Stop and so reports a second time within
  // Start.
  EXPECT_EQ(h.recorder.statuses(), (Statuses{"disconnected", "disconnected"}));
}

// Running out of time is no failure as long as the core lives. Start then goes on to the tunnel
// set-up, which looks for the device again with retries of its own.
TEST(XrayServiceStartTest, WithoutTheDeviceTheWaitEndsAfterItsTimeAndTheCoreKeepsRunning) {
  XrayHarness h;
  h.settings.timings.stabiliseMs = 30;
  // Two of the three attempts are used: the first finds no device, the log hook adds one, and the
  // second succeeds.
  h.settings.timings.tunnelMaxAttempts = 3;
  XrayService& service = h.make();
  // The device shows up while the tunnel set-up retries.
  h.recorder.onLog = [&h](const std::string& line) {
    // The failure of the first attempt is what brings the device in, so it is there for the second
    // without any sleep in the test. Matching attempt 1 alone means that it is added once.
    if (line.starts_with("[vpn-tun] attempt 1 failed: ")) h.addDevice();
  };

  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options())) << service.LastError();
  // The 30 is stabiliseMs. This wording belongs to a wait that ran its full time; a wait ended by
  // the device logs "tunnel device korvanta up" instead.
  EXPECT_TRUE(h.recorder.hasLog("[vpn] xray alive after 30 ms"));
  EXPECT_TRUE(h.recorder.hasLog("[vpn-tun] install ok on attempt 2"));
  service.Stop();
}

// The core brings its device up before it adds the gateway addresses; the host must not
// add them first, or the core's own attempt fails and the core exits.
TEST(XrayServiceStartTest, TheDeviceIsReadyOnceItCarriesTheGatewayAddresses) {
  // A device that lacks one or both gateway addresses does not end the wait, so the first two rows
  // run the full 30 ms, and the third ends early. The set-up succeeds on attempt 1 in all three,
  // because it needs the device to be found and not its addresses to be there.
  const struct {
    const char* name;
    std::vector<LinkAddress> addresses;
    const char* logged;
  } cases[] = {
      {"bare", {}, "[vpn] xray alive after 30 ms"},
      {"IPv4 only", {{IpAddress::v4(172, 19, 0, 1), 30}}, "[vpn] xray alive after 30 ms"},
      {"both",
       {{IpAddress::v4(172, 19, 0, 1), 30}, {*ParseIpAddress("fd00:1234::1"), 64}},
       "[vpn] xray alive; tunnel device korvanta up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XrayHarness h;
    h.settings.timings.stabiliseMs = 30;
    const std::uint32_t device = h.addBareDevice();
    // Set before Start, so the wait meets the row's addresses from its first look at the device.
    h.os.netConfig.findLink(device)->addresses = c.addresses;
    XrayService& service = h.make();
    ASSERT_TRUE(service.Start(kConfig, XrayHarness::options())) << service.LastError();
    EXPECT_TRUE(h.recorder.hasLog(c.logged));
    EXPECT_TRUE(h.recorder.hasLog("[vpn-tun] install ok on attempt 1"));
    service.Stop();
  }
}

// A missing adapter may still appear, so it is tried again up to the limit, which is 80 attempts
// with the harness's timings. A refused address is an answer about a device that was found, and
// ends the set-up on attempt 1.
TEST(XrayServiceSetupTunnelTest, RetriesOnlyADeviceThatIsNotFoundYet) {
  struct Case {
    const char* name;
    std::function<void(XrayHarness&)> arrange;
    std::size_t attempts;
    // Only the beginning is fixed per row. The hint about administrator rights at the end is
    // common to both and checked in the loop, and the text between them is left open.
    std::string errorStart;
  };
  const Case cases[] = {
      {"device never appears", [](XrayHarness&) {}, 80,
       "tunnel setup failed: adapter 'korvanta' not found"},
      {"address refused",
       [](XrayHarness& h) {
         h.addDevice();
         h.os.netConfig.failAlways(FakeNetworkConfig::Operation::AddAddress,
                                   SysStatus::fromErrno(EPERM));
       },
       1, "tunnel setup failed: add address failed for 172.19.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XrayHarness h;
    // Keeps the wait ahead of the set-up short in the row where no device ever comes up.
    h.settings.timings.stabiliseMs = 5;
    c.arrange(h);
    XrayService& service = h.make();

    EXPECT_FALSE(service.Start(kConfig, XrayHarness::options()));
    const std::string error = service.LastError();
    EXPECT_TRUE(error.starts_with(c.errorStart)) << error;
    EXPECT_TRUE(error.ends_with(" (installing routes needs administrator rights)")) << error;
    // The resolving line is logged once per attempt, so its count is the number of attempts: 80 in
    // the first row and 1 in the second.
    EXPECT_EQ(h.recorder.countLogs("[vpn-tun] TUN: resolving adapter 'korvanta'"), c.attempts);
    EXPECT_EQ(h.recorder.countLogs("[vpn-tun] attempt 1 failed: "), 1u);
    // error was read after Start had returned, and so after the Stop named in this line. That the
    // two texts match shows that Stop leaves LastError() in place.
    EXPECT_TRUE(h.recorder.hasLog("[vpn] SetupTunnel failed: " + error +
                                  "; calling Stop() and returning false"));
    // The failed start stops the core and reports a second "disconnected".
    ASSERT_NE(h.os.launcher.lastChild(), nullptr) << "the core was never started";
    EXPECT_EQ(h.os.launcher.lastChild()->terminateCount(), 1);
    EXPECT_FALSE(h.os.fileStore.exists(h.configPath()));
    // "connecting" is absent because it is reported only after the tunnel set-up has succeeded.
    EXPECT_EQ(h.recorder.statuses(), (Statuses{"disconnected", "disconnected"}));
  }
}

// The options are checked before any adapter is looked up, so no resolving line is logged. The
// device is present in both rows, which leaves the blank field as the one cause of the refusal.
TEST(XrayServiceSetupTunnelTest, IncompleteOptionsAreRefused) {
  struct Case {
    const char* name;
    std::function<void(TunOptions&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"no adapter name", [](TunOptions& o) { o.adapterName.clear(); },
       core_text::NoAdapterName()},
      {"no IPv4 address", [](TunOptions& o) { o.ipv4Address.clear(); },
       "startVpn options carry no ipv4Address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XrayHarness h;
    h.settings.timings.stabiliseMs = 5;
    h.addDevice();
    XrayService& service = h.make();
    // Begins with complete options and clears one field, so that a row cannot fail for a second
    // reason.
    TunOptions options = XrayHarness::options();
    c.change(options);
    EXPECT_FALSE(service.Start(kConfig, options));
    // An exact comparison: the message for the missing address has neither the "tunnel setup
    // failed: " beginning nor the hint about administrator rights that the set-up errors carry.
    EXPECT_EQ(service.LastError(), c.error);
    EXPECT_EQ(h.recorder.countLogs("TUN: resolving adapter"), 0u);
  }
}

// A failed append to the start log must stay without effect on the run. The statuses are those of
// a normal run, and the log callback still gets the line that the file could not take.
TEST(XrayServiceStartTest, AnUnwritableStartLogDoesNotFailTheStart) {
  XrayHarness h;
  h.addDevice();
  // A folder where the start log should be: every append fails.
  h.os.fileStore.addFolder(h.startLogPath());
  XrayService& service = h.make();

  EXPECT_TRUE(service.Start(kConfig, XrayHarness::options())) << service.LastError();
  EXPECT_TRUE(h.recorder.hasLog("[vpn] XrayService::Start invoked"));
  service.Stop();
  EXPECT_EQ(h.recorder.statuses(), (Statuses{"disconnected", "connecting", "disconnected"}));
}

TEST(XrayServiceStartTest, StartStepsAreWrittenToTheStartLog) {
  XrayHarness h;
  h.addDevice();
  XrayService& service = h.make();
  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  service.Stop();
  // Read after Stop, which joins the workers, so the monitor's lines are in the file as well as
  // those of Start.
  const std::string log = h.text(h.startLogPath());
  // Most entries are matched from the "--] " that closes the line's prefix, which leaves the
  // prefix itself open, and up to the line feed, so that a longer path does not pass. The last two
  // come from the monitor thread. The order of the steps is not checked.
  for (const std::string& step : std::vector<std::string>{
           "--] XrayService::Start invoked\n", "--] config path: " + h.configPath().string() + "\n",
           "--] xray path: " + h.corePath().string() + "\n",
           "--] " + core_text::SpawnSucceeded() + "; waiting for xray to stabilise\n",
           "--] stateCallback('connecting') dispatched\n",
           std::string("[vpn] XrayService MonitorLoop entered\n"),
           std::string("[vpn] ckpt stage=0 elapsed=")}) {
    EXPECT_NE(log.find(step), std::string::npos) << step;
  }
}

// A proxy-only run: the core's local SOCKS inbound is what the start waits for; no device is
// looked for or configured, and "connected" follows at once.
constexpr const char* kProxyOnlyConfig =
    R"({"inbounds":[{"tag":"socks-in","protocol":"socks","listen":"127.0.0.1","port":10808},)"
    R"({"tag":"http-in","protocol":"http","listen":"127.0.0.1","port":10809}]})";

// Sets nothing but the flag. The adapter name and IPv4 address, without which a tunnel start is
// refused, must not be required here.
TunOptions proxyOnlyOptions() {
  TunOptions options;
  options.proxyOnly = true;
  return options;
}

TEST(XrayServiceProxyOnlyTest, WaitsForTheLocalPortThenReportsConnectedWithoutADevice) {
  XrayHarness h;
  std::vector<std::uint16_t> asked;
  // Refuses twice and accepts on the third call. The list records both how often the start asked
  // and for which port.
  h.settings.localPortAccepts = [&asked](std::uint16_t port) {
    asked.push_back(port);
    return asked.size() >= 3;  // the core opens its port a moment after it starts
  };
  XrayService& service = h.make();

  ASSERT_TRUE(service.Start(kProxyOnlyConfig, proxyOnlyOptions())) << service.LastError();
  // 10808 is the port of the SOCKS inbound; the HTTP inbound on 10809 is not asked. Exactly three
  // entries also show that the polling ends with the first acceptance.
  EXPECT_EQ(asked, (std::vector<std::uint16_t>{10808, 10808, 10808}));
  // A tunnel run has to wait for a DNS lookup to succeed before it reports "connected". With no
  // lookup made here, the event must already be present when Start returns.
  EXPECT_EQ(h.recorder.statuses(), (Statuses{"disconnected", "connecting", "connected"}));
  EXPECT_TRUE(h.recorder.hasLog("[vpn] xray alive; local proxy 127.0.0.1:10808 accepts"));
  EXPECT_TRUE(h.os.netConfig.routes(IpFamily::V4).empty());
  EXPECT_TRUE(h.os.netConfig.listLinks().links.empty());
  EXPECT_EQ(h.os.nameResolver.callCount(), 0u) << "no health check resolves through a tunnel";
  EXPECT_TRUE(h.os.fileStore.isPrivate(h.configPath()));

  const auto child = h.os.launcher.lastChild();
  service.Stop();
  EXPECT_EQ(child->terminateCount(), 1);
  EXPECT_FALSE(h.os.fileStore.exists(h.configPath()));
  EXPECT_EQ(h.recorder.statuses(), (Statuses{"disconnected", "connecting", "connected", "disconnected"}));
}

// The first two rows are refused on the strength of the configuration alone, before any spawn. The
// third passes those checks, so its core is started and then has to be ended again when the port
// does not open.
TEST(XrayServiceProxyOnlyTest, ACoreWithoutItsLocalPortOrWithADeviceDoesNotRun) {
  const struct {
    const char* name;
    std::string config;
    std::string error;
    std::size_t spawns;
  } cases[] = {
      {"a tunnel inbound",
       R"({"inbounds":[{"protocol":"socks","listen":"127.0.0.1","port":10808},)"
       R"({"protocol":"tun","settings":{"name":"korvanta"}}]})",
       "a proxy-only start must not open a tunnel device", 0},
      {"no local SOCKS inbound", R"({"inbounds":[{"protocol":"http","listen":"127.0.0.1","port":10809}]})",
       "a proxy-only start needs a SOCKS inbound on 127.0.0.1", 0},
      // The port never opens: the core is ended, its words kept in its log.
      {"the port stays closed", kProxyOnlyConfig,
       "xray did not open its local proxy port 127.0.0.1:10808 within 200 ms; see xray log", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XrayHarness h;
    h.settings.localPortAccepts = [](std::uint16_t) { return false; };
    // The script sets no exit, so the core stays alive and the closed port is the only thing that
    // can fail the start.
    h.os.launcher.setScript({.outputChunks = {"listen tcp 127.0.0.1:10808: address already in use\n"}});
    XrayService& service = h.make();
    EXPECT_FALSE(service.Start(c.config, proxyOnlyOptions()));
    EXPECT_EQ(service.LastError(), c.error);
    EXPECT_EQ(h.os.launcher.runSpawnCount(), c.spawns);
    // A child exists only in the row that spawned one. The assertion stops the test there if it is
    // missing, as the next line dereferences it.
    if (c.spawns > 0) {
      ASSERT_NE(h.os.launcher.lastChild(), nullptr) << "the core was never started";
      EXPECT_EQ(h.os.launcher.lastChild()->terminateCount(), 1);
      EXPECT_EQ(h.text(h.logPath()), "listen tcp 127.0.0.1:10808: address already in use\n");
    }
    // One event even where a core was started and terminated, in contrast to a failed tunnel
    // set-up, which reports twice.
    EXPECT_EQ(h.recorder.statuses(), (Statuses{"disconnected"}));
  }
}

}  // namespace
}  // namespace korvanta
