// The stand-in Xray core as a child process, without root and without a tun device:
// refused configurations, the statistics port on loopback, the statsquery client, and
// the exit switches for tests.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/integration/support/child_process.h"
#include "tests/integration/support/free_port.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/tools/xray_standin_support.h"

namespace korvanta::test_support {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The app's configuration without its tun inbound and with the statistics API on `port`.
Json configWithoutTun(std::uint16_t port) {
  Json config = appXrayConfig();
  // Relies on the tun inbound being first in the list. The "api" inbound is found by its tag
  // instead, so its position doesn't matter.
  config["inbounds"].erase(0);
  for (Json& inbound : config["inbounds"])
    if (inbound["tag"] == "api") inbound["port"] = port;
  return config;
}

// Puts the binary's path in front of the arguments and limits the run to 10 seconds, so a child
// that hangs shows up as `timedOut` in the result.
CommandResult standin(std::vector<std::string> args, const EnvOverrides& env = {}) {
  args.insert(args.begin(), standinBinary().string());
  return runCommand(std::move(args), 10s, env);
}

CommandResult statsQuery(std::uint16_t port) {
  return standin({"api", "statsquery", "--server=127.0.0.1:" + std::to_string(port)});
}

struct RefusedCase {
  std::string name;
  std::string configText;
  std::string reason;  // expected on standard error
};

// Apart from the first row, which is cut-off JSON, the rows start from the app's configuration,
// which passes the check, and spoil one aspect of it. The expected reason therefore belongs to
// that change. Indexes such as inbounds[0] and outbounds[0] rely on the order in the fixture: tun
// first, proxy first.
std::vector<RefusedCase> refusedCases() {
  // Loads a new copy for each call, so one row's change can't leak into the next.
  auto changed = [](auto&& change) {
    Json config = appXrayConfig();
    change(config);
    return config.dump(2);
  };
  return {
      {"Unparsable", R"({"inbounds": [{"tag": "tun-in",)", "configuration is not valid JSON"},
      {"MtuAsList", changed([](Json& c) { c["inbounds"][0]["settings"]["mtu"] = {1400}; }),
       "inbounds[0].settings.mtu: expected an unsigned integer, got array"},
      {"XtlsSecurity",
       changed([](Json& c) { c["outbounds"][0]["streamSettings"]["security"] = "xtls"; }),
       "\"xtls\" is a removed feature"},
      {"QuicTransport",
       changed([](Json& c) { c["outbounds"][0]["streamSettings"]["network"] = "quic"; }),
       "\"quic\" is a removed feature"},
      {"HttpTransport", changed([](Json& c) {
         c["outbounds"][0]["streamSettings"]["network"] = "http";
         c["outbounds"][0]["streamSettings"]["httpSettings"] = {{"path", "/"}};
       }),
       "\"http\" is a removed feature"},
      {"XhttpExtraAsText", changed([](Json& c) {
         c["outbounds"][0]["streamSettings"]["network"] = "xhttp";
         // The value is a string that happens to contain JSON, not an object, and must be refused
         // for its type.
         c["outbounds"][0]["streamSettings"]["xhttpSettings"] = {{"extra", "{}"}};
       }),
       "xhttpSettings.extra: expected an object, got string"},
      {"Hysteria2ProtocolName",
       changed([](Json& c) { c["outbounds"][0]["protocol"] = "hysteria2"; }),
       "unknown outbound protocol \"hysteria2\""},
      {"PlainVlessToPublicHost", changed([](Json& c) {
         Json& proxy = c["outbounds"][0];
         proxy["settings"]["vnext"][0]["address"] = "vpn.example.com";
         proxy["settings"]["vnext"][0]["users"][0]["flow"] = "";
         // Assigning a whole new object also drops the REALITY settings of the fixture, leaving
         // plain TCP. The public host name set above is the other half of the condition.
         proxy["streamSettings"] = {{"network", "tcp"}, {"security", "none"}};
       }),
       "VLESS without TLS or REALITY is refused for the public address \"vpn.example.com\""},
  };
}

TEST(XrayStandinProcess, TheAppConfigurationPassesTheCheck) {
  TempDir dir;
  writeFile(dir / "config.json", appXrayConfig().dump(2));
  // With -test the command checks the file and ends by itself, so no tun device or root is needed
  // even though the tun inbound is still in the configuration.
  const auto result = standin({"run", "-test", "-c", (dir / "config.json").string()});
  EXPECT_TRUE(result.succeeded()) << result.describe();
  EXPECT_NE(result.out.find("Configuration OK."), std::string::npos) << result.out;
}

TEST(XrayStandinProcess, RefusedConfigurationsEndTheRunWithTheReasonOnStandardError) {
  TempDir dir;
  for (const RefusedCase& row : refusedCases()) {
    SCOPED_TRACE(row.name);
    writeFile(dir / "config.json", row.configText);
    // Should a refused configuration slip through, the core stops before any tun device.
    const auto result =
        standin({"run", "-c", (dir / "config.json").string(), "-format", "json"},
                {{"XRAY_STANDIN_EXIT_BEFORE_TUN", "1"}, {"XRAY_STANDIN_EXIT_CODE", "0"}});
    // A run killed at the time limit would also count as not succeeded, so it is ruled out before
    // the refusal is judged.
    ASSERT_FALSE(result.timedOut);
    // The switches above ask for exit code 0, so a configuration that was wrongly accepted would
    // succeed and fail here. Without them the early exit would give code 23 and look like a
    // refusal.
    EXPECT_FALSE(result.succeeded()) << result.describe();
    EXPECT_NE(result.err.find("Failed to start"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(row.reason), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("started"), std::string::npos) << result.out;
  }
}

TEST(XrayStandinProcess, StatsQueryWithNothingListeningFails) {
  const auto port = std::to_string(reserveLoopbackPorts(1).front());
  const std::vector<std::vector<std::string>> spellings = {
      {"api", "statsquery", "--server=127.0.0.1:" + port},
      {"api", "statsquery", "-s", "127.0.0.1:" + port},
  };
  for (const auto& args : spellings) {
    // The third argument is where the two spellings differ, so it names the failing one.
    SCOPED_TRACE(args[2]);
    const auto result = standin(args);
    ASSERT_FALSE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    EXPECT_NE(result.err.find("failed to dial 127.0.0.1:" + port), std::string::npos)
        << result.err;
    // Errors belong on standard error only; a caller that parses standard output must not find
    // text there.
    EXPECT_EQ(result.out, "");
  }
}

// The names the core registers for the configuration without tun, in registration order.
std::vector<std::string> expectedCounterNames() {
  // Gives 6 inbound and 6 outbound names, uplink before downlink, from
  // "inbound>>>socks-in>>>traffic>>>uplink" to "outbound>>>dnsOut>>>traffic>>>downlink". The test
  // compares whole vectors, so the loop order matters as much as the names.
  std::vector<std::string> names;
  for (const char* inbound : {"socks-in", "http-in", "api"})
    for (const char* link : {"uplink", "downlink"})
      names.push_back(std::string("inbound>>>") + inbound + ">>>traffic>>>" + link);
  for (const char* outbound : {"proxy", "direct", "dnsOut"})
    for (const char* link : {"uplink", "downlink"})
      names.push_back(std::string("outbound>>>") + outbound + ">>>traffic>>>" + link);
  return names;
}

TEST(XrayStandinProcess, StatisticsPortServesCountersInTheCoresFormat) {
  TempDir dir;
  const auto port = reserveLoopbackPorts(1).front();
  writeFile(dir / "config.json", configWithoutTun(port).dump(2));
  ChildProcess core({standinBinary().string(), "run", "-c", (dir / "config.json").string(),
                     "-format", "json"},
                    dir / "core.log");
  // The query must wait for this line; sent earlier, it could find the port still closed and fail
  // to dial.
  ASSERT_TRUE(waitForOutput(core, kStartedLine)) << core.output();

  const auto first = statsQuery(port);
  ASSERT_TRUE(first.succeeded()) << first.describe();
  const Json firstStats = Json::parse(first.out);
  // Parsing and printing again gives the same text only if the layout matches exactly. This needs
  // the ordered JSON type, which keeps the keys in the order they were read.
  EXPECT_EQ(first.out, firstStats.dump(4) + "\n") << "four-space indent, \": \" after names";
  std::vector<std::string> names;
  for (const Json& counter : firstStats.at("stat")) {
    names.push_back(counter.at("name"));
    EXPECT_FALSE(counter.contains("value")) << counter.dump() << ": nothing counted yet";
  }
  EXPECT_EQ(names, expectedCounterNames());

  // The first reply went out through the API inbound, so its downlink now counts it.
  const auto second = statsQuery(port);
  ASSERT_TRUE(second.succeeded()) << second.describe();
  const Json secondStats = Json::parse(second.out);
  for (const Json& counter : secondStats.at("stat")) {
    SCOPED_TRACE(counter.dump());
    if (counter.at("name") == "inbound>>>api>>>traffic>>>downlink") {
      ASSERT_TRUE(counter.contains("value"));
      EXPECT_TRUE(counter.at("value").is_number_unsigned());
      EXPECT_GT(counter.at("value").get<int>(), 0);
    } else {
      // Covers the API inbound's uplink too: of the twelve counters only its downlink is expected
      // to have moved after one query.
      EXPECT_FALSE(counter.contains("value"));
    }
  }

  core.stop();
  EXPECT_EQ(core.exitDescription(), "exited with code 0") << "SIGTERM ends the core cleanly";
}

TEST(XrayStandinProcess, WithoutStatisticsTheQueryPrintsAnEmptyObject) {
  TempDir dir;
  const auto port = reserveLoopbackPorts(1).front();
  Json config = configWithoutTun(port);
  // The API inbound stays, so the port still answers. That separates this case from the one with
  // nothing listening: the command succeeds and prints an object without counters.
  config.erase("stats");
  writeFile(dir / "config.json", config.dump(2));
  ChildProcess core({standinBinary().string(), "run", "-c", (dir / "config.json").string()},
                    dir / "core.log");
  ASSERT_TRUE(waitForOutput(core, kStartedLine)) << core.output();
  const auto result = statsQuery(port);
  ASSERT_TRUE(result.succeeded()) << result.describe();
  EXPECT_EQ(result.out, "{}\n");
}

TEST(XrayStandinProcess, ExitSwitchesEndTheCoreWithTheRequestedCode) {
  TempDir dir;
  const auto port = reserveLoopbackPorts(1).front();
  writeFile(dir / "config.json", configWithoutTun(port).dump(2));
  // The first row lets the core start and end itself 200 ms later with the code it was given. The
  // second names no code and expects 23, and the start line must be absent although this
  // configuration has no tun inbound.
  const struct {
    const char* name;
    EnvOverrides env;
    const char* exit;
    bool started;
  } cases[] = {
      {"after start", {{"XRAY_STANDIN_EXIT_CODE", "7"}, {"XRAY_STANDIN_EXIT_AFTER_MS", "200"}},
       "exited with code 7", true},
      {"before the tun device", {{"XRAY_STANDIN_EXIT_BEFORE_TUN", "1"}},
       "exited with code 23", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ChildProcess core({standinBinary().string(), "run", "-c", (dir / "config.json").string()},
                      dir / "core.log", row.env);
    // Waits without calling stop(), so the exit code comes from the switch and not from a signal
    // sent by the test.
    ASSERT_TRUE(waitForEnd(core)) << core.output();
    EXPECT_EQ(core.exitDescription(), row.exit) << core.output();
    EXPECT_EQ(core.output().find(kStartedLine) != std::string::npos, row.started)
        << core.output();
  }
}

TEST(XrayStandinProcess, FloodSwitchPrintsAccessLinesFromAFewSources) {
  TempDir dir;
  writeFile(dir / "config.json", configWithoutTun(reserveLoopbackPorts(1).front()).dump(2));
  ChildProcess core({standinBinary().string(), "run", "-c", (dir / "config.json").string()},
                    dir / "core.log", {{"XRAY_STANDIN_FLOOD_ACCESS_LINES", "450"}});
  ASSERT_TRUE(waitForOutput(core, kStartedLine)) << core.output();
  // The child is stopped before its output is read, so the count below works on one finished text.
  core.stop();
  std::size_t lines = 0;
  std::set<std::string> sources;
  const std::string output = core.output();
  // Takes the text between the two markers as the source; 6 is the length of " from ". In " from
  // a:1 accepted " the markers are at 0 and 9, so 9 - 0 - 6 = 3 characters give "a:1".
  for (std::size_t at = output.find(" from "); at != std::string::npos;
       at = output.find(" from ", at + 1)) {
    const auto accepted = output.find(" accepted ", at);
    ASSERT_NE(accepted, std::string::npos);
    sources.insert(output.substr(at + 6, accepted - at - 6));
    ++lines;
  }
  EXPECT_EQ(lines, 450u);
  // The 450 lines must share between 2 and 9 distinct sources: neither a single one repeated nor a
  // new one for each line.
  EXPECT_GT(sources.size(), 1u);
  EXPECT_LT(sources.size(), 10u);
}

}  // namespace
}  // namespace korvanta::test_support
