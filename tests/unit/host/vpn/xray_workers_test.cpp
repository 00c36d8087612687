// XrayService's worker threads: health probes, the monitor's exit reports, heartbeats
// and statistics, and the log reader. Timings are shrunk; every wait is for a condition.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "runner/vpn/xray_service.h"
#include "tests/unit/host/vpn/xray_harness.h"

namespace korvanta {
namespace {

using vpn_test::waitUntil;
using vpn_test::XrayHarness;

// An empty object is enough, since a tunnel start does not require any inbound to be named.
constexpr const char* kConfig = "{}";

// Compared to the letter with the error of a health report. count is the length of the failure
// streak that the report speaks of.
std::string dnsFailure(int count) {
  return "xray is running but the tunnel is not working: DNS resolution failed " +
         std::to_string(count) +
         " times in a row (DNS lookup probe.example). Traffic is routed into the TUN but nothing "
         "gets out — check xray.log for 'context deadline exceeded' on the DoH upstream, and "
         "confirm the proxy node is reachable.";
}

// "status@probe" for every state after "connecting": which probe each report followed.
std::vector<std::string> healthReports(const vpn_test::CallbackRecorder& recorder) {
  std::vector<std::string> out;
  // Skips the "disconnected" that comes before "connecting". Later ones are left out by the status
  // check, so the final Stop adds no entry.
  bool started = false;
  for (const auto& state : recorder.states()) {
    if (state.status == "connecting") {
      started = true;
    } else if (started && state.status != "disconnected") {
      // note holds what the recorder's annotate hook returned when the state came in, here the
      // number of lookups made so far.
      out.push_back(state.status + "@" + state.note);
    }
  }
  return out;
}

struct HealthCase {
  const char* name;
  std::vector<bool> script;  // probe outcomes, then every probe succeeds
  std::vector<std::string> expected;
};

class XrayHealthTest : public ::testing::TestWithParam<HealthCase> {};

TEST_P(XrayHealthTest, ReportsConnectedOnceAndAnErrorAfterEveryThirdFailureInARow) {
  const HealthCase& c = GetParam();
  XrayHarness h;
  // Both periods are 1 ms, so the change from fast to steady probing costs no time in any row.
  h.settings.timings.fastProbePeriodMs = 1;
  h.settings.timings.healthPeriodMs = 1;
  h.os.nameResolver.script(c.script);
  h.os.nameResolver.setDefault(true);
  h.addDevice();
  XrayService& service = h.make();
  // Turns each report into a probe number: false, false, false, true gives "error@3" and
  // "connected@4". The number is right because a report follows its own lookup before the next one
  // begins. The hook is set before Start, as worker threads call it.
  h.recorder.annotate = [&h] { return std::to_string(h.os.nameResolver.callCount()); };

  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  // Well past the script: later probes all succeed and must add nothing.
  const std::size_t enough = c.script.size() + 4;
  // A lookup is counted before its report goes out. The four extra calls therefore also make sure
  // that the reports of all scripted probes have arrived.
  ASSERT_TRUE(waitUntil([&] { return h.os.nameResolver.callCount() >= enough; }));
  service.Stop();

  EXPECT_EQ(healthReports(h.recorder), c.expected);
  for (const auto& state : h.recorder.states()) {
    if (state.status == "error") {
      // The report after the sixth failure says 3 as well: the count begins again after each
      // report, so six failures give two reports of three.
      EXPECT_EQ(state.error, dnsFailure(3));
    } else {
      EXPECT_EQ(state.error, "");
    }
  }
  const auto connectedReports =
      std::count_if(c.expected.begin(), c.expected.end(),
                    [](const std::string& r) { return r.starts_with("connected@"); });
  EXPECT_EQ(h.recorder.countLogs("[vpn] tunnel verified (DNS resolve ok); reporting connected"),
            static_cast<std::size_t>(connectedReports));
  for (const auto& call : h.os.nameResolver.calls()) {
    EXPECT_EQ(call.host, "probe.example");
    EXPECT_EQ(call.timeoutMs, 3000u);
  }
}

// After "connected@1" and "error@4" the later successes bring no second "connected", because it is
// reported once per run. In the last row the successes at probes 3 and 6 each wipe out two
// failures, so only probes 7, 8 and 9 make a full three.
INSTANTIATE_TEST_SUITE_P(
    Probes, XrayHealthTest,
    ::testing::Values(HealthCase{"AlwaysResolving", {}, {"connected@1"}},
                      HealthCase{"ThreeFailuresThenSuccess",
                                 {false, false, false, true},
                                 {"error@3", "connected@4"}},
                      HealthCase{"SixFailures",
                                 {false, false, false, false, false, false},
                                 {"error@3", "error@6", "connected@7"}},
                      HealthCase{"FailuresAfterConnected",
                                 {true, false, false, false},
                                 {"connected@1", "error@4"}},
                      HealthCase{"ASuccessRestartsTheCount",
                                 {false, false, true, false, false, true, false, false, false},
                                 {"connected@3", "error@9"}}),
    [](const ::testing::TestParamInfo<HealthCase>& info) { return info.param.name; });

// Once the third lookup succeeds, the next pause is endless. Exactly three calls thus show that
// the period changed at the first success; at the fast period, lookups would go on every
// millisecond.
TEST(XrayHealthPeriodTest, ProbesQuicklyUntilTheFirstSuccessThenAtTheSteadyPeriod) {
  XrayHarness h;
  h.settings.timings.fastProbePeriodMs = 1;
  h.settings.timings.healthPeriodMs = vpn_test::kNever;  // the steady period never ends here
  h.os.nameResolver.script({false, false, true});
  h.addDevice();
  XrayService& service = h.make();

  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  ASSERT_TRUE(waitUntil([&] { return h.recorder.countStatus("connected") == 1; }));
  // Stop has to wake the health worker: joining it without doing so would hang the test.
  service.Stop();  // cuts the steady pause short
  EXPECT_EQ(h.os.nameResolver.callCount(), 3u);
}

// The exit code picks the wording: 0 gives the plain "exited" message, and the other row's 23 the
// "unexpectedly" one.
struct ExitCase {
  const char* name;
  int code;
  std::string message;
};

class XrayExitReportTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(XrayExitReportTest, ACoreThatEndsWhileRunningIsReportedAndTheReportRepeats) {
  const ExitCase& c = GetParam();
  XrayHarness h;
  h.addDevice();
  XrayService& service = h.make();
  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  h.os.launcher.lastChild()->exitNow(c.code);

  // The first of the three comes from the Stop inside Start, so two exit reports have been made by
  // then and the repeat is proved before the run is stopped.
  ASSERT_TRUE(waitUntil([&] { return h.recorder.countStatus("disconnected") >= 3; }));
  service.Stop();

  const auto states = h.recorder.states();
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(states[1].status, "connecting");
  // Covers what lies between "connecting" and the last event, which belongs to Stop. Each of these
  // has to be an exit report with the full message; no other state may come between them.
  for (std::size_t i = 2; i + 1 < states.size(); ++i) {
    EXPECT_EQ(states[i].status, "disconnected");
    EXPECT_EQ(states[i].error, c.message);
  }
  EXPECT_EQ(states.back().error, "");  // the Stop
  EXPECT_TRUE(h.recorder.hasLog("[vpn] XrayService MonitorLoop saw xray signaled, exit code=" +
                                std::to_string(c.code)));
  EXPECT_TRUE(h.recorder.hasLog("[vpn] " + c.message));
  // Stop leaves the text that the monitor stored, so the cause can still be read when the run is
  // over.
  EXPECT_EQ(service.LastError(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, XrayExitReportTest,
    ::testing::Values(ExitCase{"Unexpected", 23,
                               "xray exited unexpectedly (code 23); check xray.log for the cause"},
                      ExitCase{"Clean", 0,
                               "xray exited (code 0) while tunnel was in use; check xray.log"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

// The "saw xray signaled" line is logged again on later turns and serves as a turn counter. Five
// of them give the monitor that many chances to repeat its report, and with an endless repeat
// period it must have made just one.
TEST(XrayMonitorTest, TheExitReportWaitsForItsRepeatPeriod) {
  XrayHarness h;
  h.settings.timings.exitReportRepeatMs = vpn_test::kNever;
  h.addDevice();
  XrayService& service = h.make();
  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  h.os.launcher.lastChild()->exitNow(23);

  ASSERT_TRUE(waitUntil([&] { return h.recorder.countLogs("saw xray signaled") >= 5; }));
  service.Stop();
  EXPECT_EQ(h.recorder.countLogs("[vpn] xray exited unexpectedly (code 23)"), 1u);
}

TEST(XrayMonitorTest, AnUnreadableExitCodeIsNotReported) {
  XrayHarness h;
  h.addDevice();
  XrayService& service = h.make();
  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  // The core has ended but no code can be had. Both messages depend on the code, so the monitor
  // reports neither and sends no event with an error.
  h.os.launcher.lastChild()->exitNow(std::nullopt);

  // Several monitor turns see the ended core (one statistics query each).
  const std::size_t queries = h.os.launcher.statsQueryCount();
  // Counted from a value read after the exit, so that queries from the healthy part of the run do
  // not satisfy the wait.
  ASSERT_TRUE(waitUntil([&] { return h.os.launcher.statsQueryCount() >= queries + 5; }));
  service.Stop();
  EXPECT_FALSE(h.recorder.hasLog("saw xray signaled"));
  for (const auto& state : h.recorder.states()) EXPECT_EQ(state.error, "");
}

TEST(XrayMonitorTest, HeartbeatsNameThePidAndGoToTheStartLog) {
  XrayHarness h;
  h.addDevice();
  XrayService& service = h.make();
  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  const int pid = h.os.launcher.lastChild()->pid();
  ASSERT_TRUE(waitUntil([&] { return h.recorder.countLogs("MonitorLoop heartbeat #") >= 2; }));
  service.Stop();

  const std::regex heartbeat(R"(\[vpn\] XrayService MonitorLoop heartbeat #\d+ elapsed=\d+s pid=)" +
                             std::to_string(pid) + R"( xray_alive=1)");
  std::size_t matching = 0;
  // regex_match has to cover the whole line, so text before or after the pattern makes it fail.
  // The bool adds 0 or 1.
  for (const std::string& line : h.recorder.logs()) matching += std::regex_match(line, heartbeat);
  EXPECT_GE(matching, 2u);
  const std::string startLog = h.text(h.startLogPath());
  // The space after #1 keeps a later number such as #10 from passing as the first heartbeat.
  EXPECT_NE(startLog.find("MonitorLoop heartbeat #1 "), std::string::npos);
  EXPECT_NE(startLog.find("[vpn] ckpt stage=2 elapsed="), std::string::npos);
  EXPECT_TRUE(h.recorder.hasLog("[vpn] XrayService MonitorLoop exiting"));
}

TEST(XrayMonitorTest, WithoutALogCallbackTheStartLogGetsOnlyCheckpoints) {
  XrayHarness h;
  h.addDevice();
  // Built directly and not with make(), to leave the callbacks out. It is declared after h and so
  // destroyed before it, while the OS layer it was given still exists.
  XrayService service(h.os, h.settings);  // no callbacks installed
  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  ASSERT_TRUE(waitUntil([&] {
    const std::string log = h.text(h.startLogPath());
    std::size_t count = 0;
    // Counts the hits by searching on from one character past the last. Six checkpoints prove that
    // the monitor keeps turning, so the missing heartbeats below are not due to a monitor that
    // never ran.
    for (std::size_t at = log.find("ckpt stage=1"); at != std::string::npos;
         at = log.find("ckpt stage=1", at + 1)) {
      ++count;
    }
    return count >= 6;
  }));
  service.Stop();
  const std::string log = h.text(h.startLogPath());
  EXPECT_EQ(log.find("heartbeat"), std::string::npos);
  // Stage 2 hangs on the log callback just as the heartbeats do: with a recorder installed, both
  // appear in the start log.
  EXPECT_EQ(log.find("ckpt stage=2"), std::string::npos);
}

TEST(XrayStatsQueryTest, TrafficComesFromTheCoresStatisticsAndGarbageChangesNothing) {
  XrayHarness h;
  h.addDevice();
  h.os.launcher.setStatsOutput(R"({
    "stat": [
        {
            "name": "inbound>>>tun-in>>>traffic>>>uplink",
            "value": 300
        },
        {
            "name": "inbound>>>tun-in>>>traffic>>>downlink",
            "value": 1200
        }
    ]
})");
  XrayService& service = h.make();
  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  ASSERT_TRUE(waitUntil([&] {
    const TrafficStats traffic = service.GetTraffic();
    return traffic.bytesIn == 1200 && traffic.bytesOut == 300;
  }));

  h.os.launcher.setStatsOutput("failed to dial 127.0.0.1:10085");
  const std::size_t queries = h.os.launcher.statsQueryCount();
  // A query already running when the output changed may still have returned the old text. Waiting
  // for three more lets at least one unreadable answer be taken in.
  ASSERT_TRUE(waitUntil([&] { return h.os.launcher.statsQueryCount() >= queries + 3; }));
  // Read before Stop, so that nothing done by Stop can account for the values.
  const TrafficStats traffic = service.GetTraffic();
  service.Stop();
  EXPECT_EQ(traffic.bytesIn, 1200);
  EXPECT_EQ(traffic.bytesOut, 300);
  // The monitor clears the per-second figure before every query, and an unreadable answer sets no
  // new one. The totals keep their last good values.
  EXPECT_EQ(traffic.bytesInPerSec, 0);

  // The loop checks nothing if no query is found, so this flag keeps the test from passing on an
  // empty selection.
  bool sawQuery = false;
  for (const ProcessSpec& spec : h.os.launcher.specs()) {
    if (!FakeProcessLauncher::isStatsQuery(spec)) continue;
    sawQuery = true;
    EXPECT_EQ(spec.program, h.corePath().string());
    EXPECT_EQ(spec.arguments,
              (std::vector<std::string>{"api", "statsquery", "--server=127.0.0.1:10085"}));
  }
  EXPECT_TRUE(sawQuery);
}

TEST(XrayLogLoopTest, CoreOutputGoesToTheLogFileAndAsLinesToTheCallback) {
  XrayHarness h;
  h.addDevice();
  // The chunk border falls inside a line, so "from" has to be kept until "-tail" completes it. The
  // carriage return is removed for the callback but stays in the file.
  h.os.launcher.setScript({.outputChunks = {"Xray 1.8.0 started\r\nfrom", "-tail\n"}});
  XrayService& service = h.make();
  ASSERT_TRUE(service.Start(kConfig, XrayHarness::options()));
  const auto child = h.os.launcher.lastChild();
  const std::string access = "2026/01/05 from 10.0.0.2:5000 accepted tcp:example.com:443";
  // Pushed before the exit: the reader must go on until the output is empty and not stop as soon
  // as the core has ended.
  child->pushOutput(access + "\n" + access + "\nlast words without a line feed");
  child->exitNow(1);

  // The core has ended and its output is drained: the unfinished line comes last.
  ASSERT_TRUE(waitUntil([&] { return h.recorder.hasLog("last words without a line feed"); }));
  service.Stop();

  EXPECT_TRUE(h.recorder.hasLog("[vpn] XrayService LogLoop emitLine count=1 logCallback_=set"));
  EXPECT_EQ(h.recorder.countLogs("Xray 1.8.0 started"), 1u);
  EXPECT_EQ(h.recorder.countLogs("from-tail"), 1u);
  EXPECT_EQ(h.recorder.countLogs(access), 1u);  // the repeat within its bucket is held back
  // The file is an exact copy of the output, with the carriage return, both access lines and the
  // unfinished end. Splitting into lines and holding back repeats apply to the callback alone.
  EXPECT_EQ(h.text(h.logPath()), "Xray 1.8.0 started\r\nfrom-tail\n" + access + "\n" + access +
                                    "\nlast words without a line feed");
}

}  // namespace
}  // namespace korvanta
