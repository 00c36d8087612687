// The VPN channels end to end: the app side calls methods and listens to events over the
// in-process messenger, the host runs on its own queue (the window thread).

#include "runner/vpn/vpn_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "channel/event_channel.h"
#include "channel/method_channel.h"
#include "runner/platform/core_texts.h"
#include "tests/unit/channel/channel_fixture.h"
#include "tests/unit/host/vpn/vpn_test_support.h"

namespace korvanta {
namespace {

using vpn_test::InMemoryOs;
using vpn_test::kInMemoryRoot;
using vpn_test::kNever;
using vpn_test::waitUntil;

// Turns a braced list into an argument value. map({}) is an empty map, which is not the same as
// passing no arguments.
EncodableValue map(EncodableMap entries) { return EncodableValue(std::move(entries)); }

// A full set of options as the app sends them. A new map is returned each time, so a case can
// change one entry without touching the others.
EncodableMap startOptions() {
  return EncodableMap{{"adapterName", "korvanta"}, {"ipv4Address", "172.19.0.1"},
                      {"ipv4Prefix", 30},          {"ipv6Address", "fd00:1234::1"},
                      {"ipv6Prefix", 64},          {"dns", "1.1.1.1, 8.8.8.8"},
                      {"bypassLan", true},         {"mtu", 9000},
                      {"family", "xray"}};
}

// Builds a host on the in-memory system and plays both the app and the window thread. A test
// changes settings and os first, then calls makeHost, because the host is given its settings when
// it is constructed.
class VpnHostTest : public ::testing::Test {
 protected:
  VpnHostTest() {
    settings.xrayCoreFolder = kInMemoryRoot / "xray-core";
    settings.openVpnCoreFolder = kInMemoryRoot / "openvpn-core";
    settings.tunDevice = kInMemoryRoot / "net-tun";
    settings.privateFolder = kInMemoryRoot / "private";
    settings.probeHost = "probe.example";
    settings.xrayTimings = vpn_test::fastTimings();
    // Quiet health checks unless a test lets probes succeed.
    settings.xrayTimings.fastProbePeriodMs = kNever;
    // With the periods at kNever no probe runs by itself, so tests about other things see no
    // "connected" that depends on timing.
    settings.xrayTimings.healthPeriodMs = kNever;
    // Name lookups fail by default; a test that wants "connected" turns them on and shortens the
    // probe period.
    os.nameResolver.setDefault(false);
    // Xray's core file and the tunnel device are there from the beginning, OpenVPN's core is not.
    // That is why checks of the openvpn family fail until a case adds the file.
    os.fileStore.addFile(settings.xrayCoreFolder / kXrayCoreFileName, "core");
    os.fileStore.addFile(settings.tunDevice);
  }

  ~VpnHostTest() override {
    // The host goes first, so that whatever it still queued is run with the host gone but the
    // queue and the messenger still alive.
    host.reset();
    f.deliverAll();
  }

  VpnHost& makeHost() {
    // The new host is constructed before the assignment destroys a former one. A test that needs
    // one run to end before the next begins has to reset host itself.
    host = std::make_unique<VpnHost>(os, f.hostRunner, settings);
    host->RegisterVpnChannels(f.host());
    return *host;
  }

  // Makes a call look synchronous: deliverAll runs the request, the handler and the reply before
  // it returns. A method that leaves its reply open fails the expectation, and notImplemented is
  // returned so that the test can go on.
  MethodReply call(const std::string& method, const EncodableValue& arguments = {}) {
    std::optional<MethodReply> reply;
    methods.invokeMethod(method, arguments, [&](const MethodReply& r) { reply = r; });
    f.deliverAll();
    EXPECT_TRUE(reply.has_value()) << method << " was not answered";
    return reply.value_or(MethodReply::notImplemented());
  }

  void listen() {
    events.listen({},
                  EventCallbacks{[this](const EncodableValue& event) { received.push_back(event); },
                                 nullptr, nullptr});
    // The subscription travels through the queue as well; an event posted before it arrives would
    // be dropped.
    f.deliverAll();
  }

  // Log events are left out, since their number and place among the states are not what the
  // callers compare.
  std::vector<std::string> receivedStatuses() const {
    std::vector<std::string> out;
    for (const EncodableValue& event : received) {
      const auto& m = event.asMap();
      if (m.at("type") == EncodableValue("state")) out.push_back(m.at("status").asString());
    }
    return out;
  }

  // Fills the placeholders in an expected message. The texts come from core_text and the paths
  // from the current settings, so a case that moves a folder gets the matching message.
  std::string text(std::string pattern) const {
    auto replace = [&pattern](const std::string& key, const std::string& value) {
      // The search starts from the beginning after each replacement, so a value must not contain
      // its own key or the loop would never end.
      for (auto at = pattern.find(key); at != std::string::npos; at = pattern.find(key)) {
        pattern.replace(at, key.size(), value);
      }
    };
    replace("{xrayMissing}", core_text::XrayMissing(std::nullopt));
    replace("{openVpnMissing}",
            core_text::OpenVpnMissing(settings.openVpnCoreFolder / kOpenVpnCoreFileName));
    replace("{tunDriverMissing}", core_text::TunDriverMissingOnCheck(settings.tunDevice));
    replace("{noAdapterName}", core_text::NoAdapterName());
    replace("{xrayTunnelStartFailed}", core_text::XrayTunnelStartFailed());
    replace("{xrayLog}", (settings.privateFolder / "xray.log").string());
    return pattern;
  }

  // The order is deliberate: the channels are built from f, and the host, which refers to os and
  // f, is declared last and so destroyed before them.
  InMemoryOs os;
  VpnHostSettings settings;
  korvanta::testing::ChannelFixture f;
  MethodChannel methods{f.app(), VpnHost::kMethodChannel};
  EventChannel events{f.app(), VpnHost::kEventChannel};
  std::vector<EncodableValue> received;
  std::unique_ptr<VpnHost> host;
};

// ---- replies and error texts ----------------------------------------------------------

struct Step {
  std::string method;
  // {} sends no map at all, map({}) an empty one. checkCore treats them differently: it refuses
  // the first with ARGS and checks the family selected before for the second.
  EncodableValue arguments;
  // Error messages may hold {xrayMissing}, {openVpnMissing}, {tunDriverMissing},
  // {noAdapterName}, {xrayTunnelStartFailed} and {xrayLog}: this system's texts and paths.
  MethodReply expected;
};

// configure runs before the host exists. The steps then run in order on one host, so a later step
// sees the family, the config and the status that earlier ones left behind.
struct DispatchCase {
  const char* name;
  std::function<void(VpnHostSettings&, FakeFileStore&)> configure;
  std::vector<Step> steps;
};

MethodReply ok(EncodableValue value) { return MethodReply::success(std::move(value)); }
MethodReply err(const char* code, const char* message) { return MethodReply::error(code, message); }

// The answer while there is nothing to measure: all five keys are present with zeros, so the app
// need not handle missing ones.
const EncodableMap kZeroTraffic{{"bytesIn", std::int64_t{0}},
                                {"bytesOut", std::int64_t{0}},
                                {"bytesInPerSec", std::int64_t{0}},
                                {"bytesOutPerSec", std::int64_t{0}},
                                {"connectedMs", std::int64_t{0}}};

// startVpn falls back on the stored config before it gives this answer. In
// PrepareConfigStoresAndClears a second prepareConfig without a config has emptied that store
// again.
const char* kMissingConfig = "Missing config (neither startVpn nor prepareConfig supplied one)";

std::vector<DispatchCase> dispatchCases() {
  auto none = [](VpnHostSettings&, FakeFileStore&) {};
  // Ties the host to one device. The name is compared in the options and also in the config's tun
  // inbound: the second step keeps the permitted adapterName and is still refused because of the
  // "eth0" inside its config.
  auto ownDevice = [](VpnHostSettings& settings, FakeFileStore&) { settings.ownDeviceName = "korvanta"; };
  auto withDevice = [](const char* name) {
    EncodableMap options = startOptions();
    options["adapterName"] = std::string(name);
    return options;
  };
  // getStatus tells whether a backend has been selected or checked, not whether a tunnel is up. It
  // stays "disconnected" after a refused call or a mere stopVpn, and it stays "started" after a
  // stop that follows selectBackend.
  return {
      {"Permission", none, {{"requestPermission", {}, ok(true)}}},
      {"UnknownMethod", none, {{"connectPlease", map({}), MethodReply::notImplemented()}}},
      {"PrepareConfigStoresAndClears",
       none,
       {{"prepareConfig", map({{"config", "{}"}}), ok("ok")},
        {"prepareConfig", map({}), ok("empty")},
        {"startVpn", map({{"options", startOptions()}}), err("ARGS", kMissingConfig)}}},
      {"CheckCoreWithoutArguments",
       none,
       {{"checkCore", {}, err("ARGS", "checkCore requires a family")},
        {"getStatus", {}, ok("disconnected")}}},
      {"CheckCoreXray",
       none,
       {{"checkCore", map({{"family", "xray"}}), ok(true)}, {"getStatus", {}, ok("started")}}},
      {"CheckCoreXrayFolderNotSet",
       [](VpnHostSettings& s, FakeFileStore&) { s.xrayCoreFolder.clear(); },
       {{"checkCore", map({{"family", "xray"}}),
         err("CORE_MISSING", "xray exe dir not registered")}}},
      {"CheckCoreXrayMissing",
       [](VpnHostSettings& s, FakeFileStore&) { s.xrayCoreFolder = s.xrayCoreFolder / "elsewhere"; },
       {{"checkCore", map({{"family", "xray"}}),
         err("CORE_MISSING", "{xrayMissing}")}}},
      {"CheckCoreOpenVpnSelectsItEvenWhenFailing",
       none,
       {{"checkCore", map({{"family", "openvpn"}}), err("CORE_MISSING", "{openVpnMissing}")},
        // A map without a family, or no map, checks the family selected before.
        {"checkCore", map({}), err("CORE_MISSING", "{openVpnMissing}")},
        {"checkCore", "openvpn?", err("CORE_MISSING", "{openVpnMissing}")}}},
      {"CheckCoreOpenVpnFolderNotSet",
       [](VpnHostSettings& s, FakeFileStore&) { s.openVpnCoreFolder.clear(); },
       {{"checkCore", map({{"family", "openvpn"}}),
         err("CORE_MISSING", "openvpn exe dir not configured")}}},
      {"CheckCoreOpenVpnWithoutTunDriver",
       [](VpnHostSettings& s, FakeFileStore& files) {
         // The core is put in place so that the check gets past it and fails on the missing tunnel
         // device alone.
         files.addFile(s.openVpnCoreFolder / kOpenVpnCoreFileName, "core");
         files.remove(s.tunDevice);
       },
       {{"checkCore", map({{"family", "openvpn"}}), err("CORE_MISSING", "{tunDriverMissing}")},
        {"checkCore", map({}), err("CORE_MISSING", "{tunDriverMissing}")}}},
      {"CheckCoreOpenVpnPresent",
       [](VpnHostSettings& s, FakeFileStore& files) {
         // Only the core has to be added; the fixture has already created the tunnel device.
         files.addFile(s.openVpnCoreFolder / kOpenVpnCoreFileName, "core");
       },
       {{"checkCore", map({{"family", "openvpn"}}), ok(true)}}},
      {"SelectBackendNeedsAFamily",
       none,
       {{"selectBackend", map({}), err("ARGS", "selectBackend requires a family")},
        {"selectBackend", map({{"family", ""}}), err("ARGS", "selectBackend requires a family")},
        {"selectBackend", {}, err("ARGS", "selectBackend requires a family")},
        {"getStatus", {}, ok("disconnected")}}},
      {"SelectBackendComparesExactly",
       none,
       {{"selectBackend", map({{"family", "OpenVPN"}}), ok(true)},
        {"checkCore", map({}), ok(true)},  // Xray's check
        {"selectBackend", map({{"family", "openvpn"}}), ok(true)},
        {"checkCore", map({}), err("CORE_MISSING", "{openVpnMissing}")}}},
      {"StartVpnWithoutArguments",
       none,
       {{"startVpn", {}, err("ARGS", "Missing arguments")}, {"getStatus", {}, ok("disconnected")}}},
      {"StartVpnWithoutAnyConfig",
       none,
       {{"startVpn", map({{"options", startOptions()}}), err("ARGS", kMissingConfig)}}},
      {"StartVpnWithEmptyOptions",
       none,
       {{"startVpn", map({{"config", "{}"}, {"options", EncodableMap{}}}),
         err("START", "{noAdapterName} (log: {xrayLog})")}}},
      {"StartVpnOpenVpnWithoutItsCore",
       none,
       {{"startVpn", map({{"config", "client\n<ca>\nCERT\n</ca>\n"}, {"family", "openvpn"}}),
         err("START", "{openVpnMissing}")}}},
      {"StopVpnFirstCreatesNoRegistry",
       none,
       {{"stopVpn", {}, ok("ok")},
        {"getStatus", {}, ok("disconnected")},
        {"getTraffic", {}, ok(kZeroTraffic)}}},
      {"GetStatusStaysStartedAfterStop",
       none,
       {{"selectBackend", map({{"family", "xray"}}), ok(true)},
        {"stopVpn", {}, ok("ok")},
        {"getStatus", {}, ok("started")},
        {"getTraffic", {}, ok(kZeroTraffic)}}},
      {"SetSystemProxyWithoutArguments",
       none,
       {{"setSystemProxy", {}, err("ARGS", "Missing arguments")},
        {"clearSystemProxy", {}, ok(true)}}},
      {"DetectOutboundInterfaceWithoutNetwork", none, {{"detectOutboundInterface", {}, ok("")}}},
      // The helper configures only its own device, whatever a caller names.
      {"StartVpnOnAnotherDeviceIsRefusedByTheHelper",
       ownDevice,
       {{"startVpn", map({{"config", "{}"}, {"options", withDevice("eth0")}}),
         err("START", "the VPN service runs its tunnel on its own device 'korvanta' only, not on 'eth0'")},
        {"startVpn",
         map({{"config", R"({"inbounds":[{"protocol":"tun","settings":{"name":"eth0"}}]})"},
              {"options", startOptions()}}),
         err("START", "the VPN service runs its tunnel on its own device 'korvanta' only, not on 'eth0'")}}},
  };
}

class VpnHostDispatchTest : public VpnHostTest,
                            public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(VpnHostDispatchTest, AnswersEveryStepAsExpected) {
  const DispatchCase& c = GetParam();
  // Must come before makeHost, which hands the settings over.
  c.configure(settings, os.fileStore);
  makeHost();
  for (const Step& step : c.steps) {
    SCOPED_TRACE(step.method);
    MethodReply expected = step.expected;
    // Filled in here and not in the table, because the table is built before any fixture, with its
    // settings and paths, exists. A message without placeholders passes unchanged.
    expected.errorMessage = text(expected.errorMessage);
    EXPECT_EQ(call(step.method, step.arguments), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, VpnHostDispatchTest, ::testing::ValuesIn(dispatchCases()),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) {
                           // gtest accepts only letters, digits and underscores in these names and
                           // wants them unique, so the names in the table are single words.
                           return info.param.name;
                         });

// ---- starting and stopping -------------------------------------------------------------

TEST_F(VpnHostTest, StartUsesThePreparedConfigAndReportsTraffic) {
  // The launched core is scripted and creates no device, so the tunnel link is put in place before
  // the start.
  os.netConfig.createLink("korvanta", "tun");
  // Only the downlink of the inbound "tun-in" is given, with its number as a string. The downlink
  // is what must turn up as bytesIn.
  os.launcher.setStatsOutput(
      R"({"stat":[{"name":"inbound>>>tun-in>>>traffic>>>downlink","value":"64"}]})");
  makeHost();
  listen();
  // The config is stored here and used by the next call: an empty "config" in startVpn counts as
  // none given.
  ASSERT_EQ(call("prepareConfig", map({{"config", "{\"prepared\":true}"}})), ok("ok"));
  ASSERT_EQ(
      call("startVpn", map({{"config", ""}, {"serverId", "n1"}, {"options", startOptions()}})),
      ok("started"));
  // The prepared text must reach the core's config file as it was sent, without being rewritten.
  EXPECT_EQ(os.fileStore.content(settings.privateFolder / "xray_config.json"), "{\"prepared\":true}");

  std::optional<EncodableMap> traffic;
  // The counters are read after the start by the running service, so the call is repeated until
  // the 64 bytes appear.
  ASSERT_TRUE(waitUntil([&] {
    traffic = call("getTraffic").value.asMap();
    return traffic->at("bytesIn") == EncodableValue(std::int64_t{64});
  }));
  EXPECT_EQ(traffic->size(), 5u);
  EXPECT_TRUE(traffic->at("connectedMs").isInt64());
  EXPECT_EQ(call("stopVpn"), ok("ok"));
}

// Only real changes: a switch shows no "disconnected" in between, a failed switch ends
// with one, and a stop of nothing says nothing.
TEST_F(VpnHostTest, StateEventsOverStartRestartAndStop) {
  // Together with the successful lookups below, this lets the health check pass almost at once,
  // which is what turns "connecting" into "connected".
  settings.xrayTimings.fastProbePeriodMs = 1;
  os.nameResolver.setDefault(true);
  os.netConfig.createLink("korvanta", "tun");
  makeHost();
  listen();
  // The same arguments serve all three starts, so even an identical start counts as a new run with
  // its own "connecting".
  const EncodableValue start =
      map({{"config", "{}"}, {"serverId", "node-7"}, {"attempt", "a1b2-3"},
           {"options", startOptions()}});
  const auto connectedCount = [&] {
    const auto statuses = receivedStatuses();
    return std::count(statuses.begin(), statuses.end(), "connected");
  };
  ASSERT_EQ(call("startVpn", start), ok("started"));
  // "connected" comes from another thread and waits in the window queue. The second function
  // empties that queue between checks; without it the event would never reach received.
  ASSERT_TRUE(waitUntil([&] { return connectedCount() == 1; }, [&] { f.deliverAll(); }));
  // Started again without a stop in between: this is the switch that must not show a
  // "disconnected".
  ASSERT_EQ(call("startVpn", start), ok("started"));
  ASSERT_TRUE(waitUntil([&] { return connectedCount() == 2; }, [&] { f.deliverAll(); }));
  os.launcher.setScript({.exitAfterMs = 0, .exitCode = 23});  // the next core gives up at once
  // The failed switch has already ended the former tunnel, so this is the one place where
  // "disconnected" is due.
  EXPECT_EQ(call("startVpn", start).errorCode, "START");
  // Nothing is running any more, so this stop must add no second "disconnected".
  ASSERT_EQ(call("stopVpn"), ok("ok"));

  // Two states from each successful start and one from the failed switch make five. The failed
  // start announces no "connecting" of its own.
  EXPECT_EQ(receivedStatuses(), (std::vector<std::string>{"connecting", "connected", "connecting", "connected",
                                                          "disconnected"}));
  for (const EncodableValue& event : received) {
    const auto& m = event.asMap();
    if (m.at("type") == EncodableValue("state")) {
      // The run's family, node and attempt, for a client that attaches later or tells
      // its starts apart; no "error" key.
      EXPECT_EQ(m.size(), 5u);
      // These three come from the startVpn arguments and are attached to each state, including the
      // "disconnected" that ends the run.
      EXPECT_EQ(m.at("family"), EncodableValue("xray"));
      EXPECT_EQ(m.at("serverId"), EncodableValue("node-7"));
      EXPECT_EQ(m.at("attempt"), EncodableValue("a1b2-3"));
    } else {
      EXPECT_EQ(m.at("type"), EncodableValue("log"));
      EXPECT_TRUE(m.at("line").isString());
    }
  }
  // Host steps arrive as log events with their prefixes.
  auto hasLine = [this](const std::string& line) {
    // Compares whole lines, so a missing or doubled prefix fails.
    for (const EncodableValue& event : received) {
      const auto& m = event.asMap();
      if (m.at("type") == EncodableValue("log") && m.at("line").asString() == line) return true;
    }
    return false;
  };
  EXPECT_TRUE(hasLine("[vpn] XrayService::Start invoked"));
  EXPECT_TRUE(hasLine("[vpn-tun] install ok on attempt 1"));
}

TEST_F(VpnHostTest, ConnectedArrivesFromTheHealthThread) {
  settings.xrayTimings.fastProbePeriodMs = 1;
  os.nameResolver.setDefault(true);
  os.netConfig.createLink("korvanta", "tun");
  makeHost();
  listen();
  // "started" answers the call itself and says only that the core runs; "connected" follows once a
  // probe has succeeded.
  ASSERT_EQ(call("startVpn", map({{"config", "{}"}, {"options", startOptions()}})), ok("started"));
  ASSERT_TRUE(waitUntil(
      [&] {
        // Reads what has been delivered so far; the function below moves the queue on between two
        // looks.
        const auto statuses = receivedStatuses();
        return std::find(statuses.begin(), statuses.end(), "connected") != statuses.end();
      },
      [&] { f.deliverAll(); }));
  EXPECT_EQ(receivedStatuses(), (std::vector<std::string>{"connecting", "connected"}));
  call("stopVpn");
}

TEST_F(VpnHostTest, StartErrorCarriesTheBackendsMessageAndLogPath) {
  // The core gives up at once.
  os.launcher.setScript({.exitAfterMs = 0, .exitCode = 23});
  makeHost();
  listen();
  // The reply joins the backend's own message, which names the exit code, with the path of the
  // log, so the app can show both without asking again.
  EXPECT_EQ(call("startVpn", map({{"config", "{}"}, {"options", startOptions()}})),
            err("START", text("xray exited immediately (code 23) — {xrayTunnelStartFailed}; "
                              "see xray log (log: {xrayLog})")
                             .c_str()));
  EXPECT_TRUE(receivedStatuses().empty()) << "nothing was up, so nothing changed";
}

// ---- system proxy ------------------------------------------------------------------------

TEST_F(VpnHostTest, SetSystemProxyFillsDefaultsAndClearRestoresTheUsersSettings) {
  // The user already has a manual proxy for HTTP alone. Clearing must bring back exactly this, not
  // merely switch the proxy off.
  const DesktopProxy own{DesktopProxy::Mode::Manual, "", 0, "10.0.0.1", 3128, "localhost", ""};
  os.proxySettings.current = own;
  makeHost();
  struct Case {
    const char* name;
    EncodableMap arguments;
    DesktopProxy expected;
  };
  // 70000 is above 65535, the highest port, so the default 10808 takes its place, and an empty
  // host becomes the loopback address. true is read as 1, which is a valid port and is therefore
  // kept.
  const Case cases[] = {
      {"app defaults",
       {{"socksHost", "127.0.0.1"},
        {"socksPort", 10808},
        {"httpHost", "127.0.0.1"},
        {"httpPort", 10809}},
       {DesktopProxy::Mode::Manual, "127.0.0.1", 10808, "127.0.0.1", 10809, "localhost", ""}},
      {"port out of range and empty host",
       {{"socksHost", ""}, {"socksPort", 70000}, {"httpHost", "127.0.0.2"}},
       {DesktopProxy::Mode::Manual, "127.0.0.1", 10808, "127.0.0.2", 10809, "localhost", ""}},
      {"bool port reads as 1",
       {{"socksPort", true}, {"httpPort", std::int64_t{8080}}},
       {DesktopProxy::Mode::Manual, "127.0.0.1", 1, "127.0.0.1", 8080, "localhost", ""}},
  };
  // The cases follow each other without a clear in between. The backup must therefore keep the
  // settings from before the first call; if each call saved anew, the clear below would bring back
  // the second case's proxy.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call("setSystemProxy", map(c.arguments)), ok(true));
    EXPECT_EQ(os.proxySettings.current, c.expected);
  }
  EXPECT_EQ(call("clearSystemProxy"), ok(true));
  EXPECT_EQ(os.proxySettings.current, own);
}

TEST_F(VpnHostTest, ANewHostPutsBackWhatAnEarlierRunLeftSwitched) {
  const DesktopProxy own{DesktopProxy::Mode::None, "", 0, "", 0, "", ""};
  os.proxySettings.current = own;
  makeHost();
  ASSERT_EQ(call("setSystemProxy", map({{"socksPort", 10808}})), ok(true));
  // Makes sure the proxy really was switched; otherwise the check after the second host would hold
  // without any restoring.
  ASSERT_NE(os.proxySettings.current, own);
  host.reset();  // the run ends without clearing

  // Forgets the first host's calls, so that "restoreLeftoverDns" below can only come from the
  // second one.
  os.netConfig.clearCalls();
  makeHost();
  // Restored while the host is being set up, before the app has called anything.
  EXPECT_EQ(os.proxySettings.current, own);
  const auto calls = os.netConfig.callTexts();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "restoreLeftoverDns"), calls.end());
}

TEST_F(VpnHostTest, AHostThatDoesNotServeTheProxyLeavesItsSettingsAlone) {
  const DesktopProxy own{DesktopProxy::Mode::None, "", 0, "", 0, "", ""};
  os.proxySettings.current = own;
  makeHost();
  // The only call that may change the proxy in this test; it also writes the backup that the
  // second host must not use.
  ASSERT_EQ(call("setSystemProxy", map({{"socksPort", 10808}})), ok(true));
  host.reset();  // a backup is left behind

  settings.servesSystemProxy = false;
  // Makes the current settings differ both from the user's own and from those the first host
  // applied, so restoring or applying either would be noticed.
  os.proxySettings.current.ignoreHosts = "since changed";
  const DesktopProxy before = os.proxySettings.current;
  makeHost();
  // Clearing is refused like setting: this host may not touch the proxy in either direction.
  for (const char* method : {"setSystemProxy", "clearSystemProxy"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(call(method, map({{"socksPort", 10808}})).errorCode, "NOT_SERVED");
  }
  EXPECT_EQ(os.proxySettings.current, before);
  // Together with the count of one apply below, this shows that nothing was written, not even
  // values equal to the present ones.
  EXPECT_TRUE(os.proxySettings.restoredSnapshots.empty());
  EXPECT_EQ(os.proxySettings.applyCalls, 1);  // the first host's
  // The backup is neither used nor deleted by a host that does not serve the proxy.
  EXPECT_TRUE(os.fileStore.exists(settings.privateFolder / VpnHost::kProxyBackupFileName));
}

TEST_F(VpnHostTest, DetectOutboundInterfaceNamesThePhysicalLink) {
  // A link with a device behind it, an address and the default route is the one to be named.
  // Without any network the same method answers with an empty string, as the table above shows.
  const std::uint32_t eth = os.netConfig.createLink("enp3s0", "Intel Ethernet", /*hasDevice=*/true);
  os.netConfig.findLink(eth)->addresses.push_back({IpAddress::v4(192, 168, 1, 20), 24});
  os.netConfig.insertRoute(
      FakeNetworkConfig::defaultRouteV4(eth, IpAddress::v4(192, 168, 1, 1), 100));
  makeHost();
  EXPECT_EQ(call("detectOutboundInterface"), ok("enp3s0"));
}

// ---- event delivery ------------------------------------------------------------------------

TEST_F(VpnHostTest, EventsReachOnlyACurrentListenerOnTheWindowThread) {
  makeHost();
  // Dropped, not kept for later: the first event received below is "one", although a listener
  // arrives right after this.
  host->PostVpnEvent(MakeLogEvent("nobody listens"));
  f.deliverAll();
  listen();
  host->PostVpnEvent(MakeLogEvent("one"));
  EXPECT_TRUE(received.empty());  // not before the window thread runs
  f.deliverAll();
  // Cancelling passes through the queue too, so it has to be delivered before the next event is
  // posted.
  events.cancel();
  f.deliverAll();
  host->PostVpnEvent(MakeLogEvent("after cancel"));
  f.deliverAll();
  listen();
  // The second listen works like the first; cancelling does not close the channel for good.
  host->PostVpnEvent(MakeStateEvent("error", "boom"));
  f.deliverAll();

  // Four events were posted, two of them while nobody listened.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], map(MakeLogEvent("one")));
  EXPECT_EQ(received[1], map({{"type", "state"}, {"status", "error"}, {"error", "boom"}}));
}

TEST_F(VpnHostTest, EventsAfterTheWindowIsGoneAreDropped) {
  makeHost();
  listen();
  host->PostVpnEvent(MakeLogEvent("posted before, delivered after"));
  // The first event is already queued at this point, so the window has to be checked at delivery
  // and not only when an event is posted.
  host->detachWindow();
  // Posting after the window is gone must still be possible, since a worker thread may not know
  // about it yet.
  host->PostVpnEvent(MakeLogEvent("posted after"));
  f.deliverAll();
  EXPECT_TRUE(received.empty());
}

TEST_F(VpnHostTest, EventsFromOtherThreadsKeepEachThreadsOrder) {
  makeHost();
  listen();
  constexpr int kPerThread = 200;
  auto producer = [this](const std::string& name) {
    // The threads only post. The listener runs inside deliverAll on the test's own thread, so
    // received needs no lock.
    for (int i = 0; i < kPerThread; ++i) host->PostVpnEvent(MakeLogEvent(name + std::to_string(i)));
  };
  std::thread a(producer, "a");
  std::thread b(producer, "b");
  a.join();
  b.join();
  // Called after both joins, so all posts are in the queue and a single run delivers them.
  f.deliverAll();

  // 2 * 200 = 400 events: none may be lost or doubled.
  ASSERT_EQ(received.size(), 2u * kPerThread);
  int nextA = 0;
  int nextB = 0;
  for (const EncodableValue& event : received) {
    const std::string& line = event.asMap().at("line").asString();
    // The order between the threads is left open, but each thread's numbers must rise by one. For
    // a0, b0, a1 the counters end at 2 for a and 1 for b.
    int& next = line[0] == 'a' ? nextA : nextB;
    EXPECT_EQ(line.substr(1), std::to_string(next));
    ++next;
  }
}

// An empty error text leaves the key out altogether, so a reader can take the presence of "error"
// as the sign of one.
TEST(VpnEventMapsTest, StateEventCarriesAnErrorOnlyWhenThereIsOne) {
  EXPECT_EQ(MakeStateEvent("connected", ""),
            (EncodableMap{{"type", "state"}, {"status", "connected"}}));
  EXPECT_EQ(MakeStateEvent("error", "dns"),
            (EncodableMap{{"type", "state"}, {"status", "error"}, {"error", "dns"}}));
  EXPECT_EQ(MakeLogEvent("[vpn] x"), (EncodableMap{{"type", "log"}, {"line", "[vpn] x"}}));
}

}  // namespace
}  // namespace korvanta
