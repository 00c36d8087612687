// OpenVpnService's worker threads on the in-memory OS layer and a management interface
// on loopback: "connected" once per start, traffic from "status 2", the ping check, the
// exit report and the output reader.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runner/platform/clock.h"
#include "runner/platform/core_texts.h"
#include "runner/vpn/openvpn_service.h"
#include "tests/unit/host/vpn/openvpn_harness.h"

namespace korvanta {
namespace {

using vpn_test::OpenVpnHarness;
using vpn_test::waitUntil;

// The line feed at the end matters: the output reader holds back an unfinished line until the rest
// arrives or the pipe closes.
constexpr const char* kInitialised = "Sat Jan  1 10:00:00 2024 Initialization Sequence Completed\n";

// ---- "connected" -------------------------------------------------------------------

enum class FirstSource { Output, Management };

// The parameter says which of the two sources speaks first; the other one then repeats the news
// and must change nothing.
class OpenVpnConnectedTest : public ::testing::TestWithParam<FirstSource> {};

TEST_P(OpenVpnConnectedTest, IsReportedOnceWhicheverSourceComesFirst) {
  OpenVpnHarness h;
  h.serveManagement();
  OpenVpnService& service = h.make();
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  // Each start launches its own process, so the child is fetched after Start and has to be fetched
  // again after the second one.
  const auto child = h.os.launcher.lastChild();
  auto connectedCount = [&] { return h.recorder.countStatus("connected"); };

  // Waiting for the forwarded line proves that the reader thread has taken the output, so a later
  // count is not merely too early to see a second report.
  auto fromOutput = [&] {
    child->pushOutput(kInitialised);
    ASSERT_TRUE(waitUntil([&] { return h.recorder.hasLog("Initialization Sequence Completed"); }));
  };
  // Returns only when the monitor has polled past the announcement, so a duplicate "connected"
  // from this side would have had its chance to show up.
  auto fromManagement = [&] {
    h.server.announceConnected();
    ASSERT_TRUE(waitUntil([&] { return h.server.announced(); }));
    // Two more polls: the reply that carried the state has been read.
    const std::size_t polls = h.server.count("status 2");
    ASSERT_TRUE(waitUntil([&] { return h.server.count("status 2") >= polls + 2; }));
  };

  if (GetParam() == FirstSource::Output) {
    fromOutput();
    // The first source has to be reported before the second one speaks. Otherwise the test could
    // not tell which of them caused the single report.
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 1; }));
    fromManagement();
  } else {
    fromManagement();
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 1; }));
    fromOutput();
  }
  EXPECT_EQ(connectedCount(), 1u);
  // The full list also catches a stray "connecting" or "disconnected", which the count of
  // "connected" would miss.
  EXPECT_EQ(h.recorder.statuses(),
            (std::vector<std::string>{"disconnected", "connecting", "connected"}));

  // A new start may report it again.
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  // The once-only rule holds per start, so the new process's output brings the count from 1 to 2.
  h.os.launcher.lastChild()->pushOutput(kInitialised);
  EXPECT_TRUE(waitUntil([&] { return connectedCount() == 2; }));
}

INSTANTIATE_TEST_SUITE_P(Sources, OpenVpnConnectedTest,
                         ::testing::Values(FirstSource::Output, FirstSource::Management),
                         [](const ::testing::TestParamInfo<FirstSource>& info) {
                           return info.param == FirstSource::Output ? "OutputFirst"
                                                                    : "ManagementFirst";
                         });

// ---- the monitor -------------------------------------------------------------------

TEST(OpenVpnMonitor, TrafficFollowsTheStatusReplies) {
  OpenVpnHarness h;
  h.serveManagement();
  OpenVpnService& service = h.make();
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  // Each reply grows by 100 received and 10 sent bytes.
  ASSERT_TRUE(waitUntil([&] {
    const TrafficStats t = service.GetTraffic();
    // 1200 takes at least two samples, whether the first reply read 1000 or 1100. The rates exist
    // only from the second sample on, so they are set by then.
    return t.bytesIn >= 1200 && t.connectedMs > 0;
  }));
  const TrafficStats traffic = service.GetTraffic();
  // The rate is the difference between two neighbouring replies, so it stays at 100 and 10 however
  // fast the test's monitor polls.
  EXPECT_EQ(traffic.bytesInPerSec, 100);
  EXPECT_EQ(traffic.bytesOutPerSec, 10);
  // Ties both totals to the same reply without knowing how many were read: after three steps of
  // growth 2030 - 2000 = 30 equals (1300 - 1000) / 10.
  EXPECT_EQ(traffic.bytesOut - 2000, (traffic.bytesIn - 1000) / 10);
  // The monitor asks for the state and its later changes before it starts polling the counters;
  // the "connected" announcement depends on that request.
  EXPECT_EQ(h.server.commands().front(), "state on all");
}

TEST(OpenVpnMonitor, WithoutManagementTheClockRunsAndTrafficStaysZero) {
  // serveManagement is not called here, so nothing answers on the port that the service picks.
  OpenVpnHarness h;
  OpenVpnService& service = h.make();
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  const std::string failed =
      "[openvpn] mgmt connect failed on port " + std::to_string(h.lastPort().value_or(0));
  // Checked without waiting: the connection attempt is made and given up within Start, which
  // succeeds all the same.
  EXPECT_EQ(h.recorder.countLogs(failed), 1u);
  // Nothing may follow the port number. A reason in brackets belongs to a refused login, not to a
  // failed connection.
  EXPECT_FALSE(h.recorder.hasLog(failed + " "));
  // The clock runs from the start of the process and needs no word from the management interface.
  ASSERT_TRUE(waitUntil([&] { return service.GetTraffic().connectedMs >= 20; }));
  const TrafficStats traffic = service.GetTraffic();
  EXPECT_EQ(traffic.bytesIn, 0);
  EXPECT_EQ(traffic.bytesOut, 0);
  EXPECT_EQ(traffic.bytesInPerSec, 0);
  // The space after "#1" keeps heartbeat 10 and later ones from matching.
  EXPECT_TRUE(waitUntil([&] { return h.recorder.hasLog("[openvpn] MonitorLoop heartbeat #1 "); }));
}

TEST(OpenVpnMonitor, ARefusedPasswordLeavesNoManagementConnection) {
  OpenVpnHarness h;
  h.serveManagement();
  // Swaps the password file at the moment the spawn is logged, when the process has been launched
  // but the host has not logged in yet. The hook must be in place before Start, because Start
  // itself writes that log line.
  h.recorder.onLog = [&h](const std::string& line) {
    // What the management interface expects is no longer what the host will say.
    if (line.rfind("[openvpn] " + core_text::SpawnSucceeded(), 0) == 0)
      h.os.fileStore.addFile(h.passwordPath(), "another\n");
  };
  OpenVpnService& service = h.make();
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  // A refused login does not fail the start; it is logged before Start returns, with the reason
  // after the port.
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] mgmt login failed on port " +
                                std::to_string(h.lastPort().value_or(0)) + " (password refused)"));
  EXPECT_FALSE(h.server.passwordAccepted());
  // Twenty milliseconds of running time give the monitor the chance to send something, so the
  // empty command list below means that it had no connection to use.
  ASSERT_TRUE(waitUntil([&] { return service.GetTraffic().connectedMs >= 20; }));
  EXPECT_TRUE(h.server.commands().empty());
}

// ---- password queries ---------------------------------------------------------------

// A query raised after the start (OpenVPN asks again when it re-authenticates).
TEST(OpenVpnMonitor, APasswordQueryIsReportedAsAnErrorOncePerStart) {
  constexpr const char* kQuery = ">PASSWORD:Need 'Auth' username/password\r\n";
  OpenVpnHarness h;
  h.serveManagement();
  OpenVpnService& service = h.make();
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  // Two polls show that the monitor is past its opening request, so the query reaches it in the
  // middle of normal polling.
  ASSERT_TRUE(waitUntil([&] { return h.server.count("status 2") >= 2; }));
  h.server.announce(kQuery);
  ASSERT_TRUE(waitUntil([&] { return h.recorder.countStatus("error") == 1; }));
  const std::string message =
      "openvpn asks for the profile's 'Auth' username/password, which Korvanta cannot "
      "supply; use a profile that needs none";
  EXPECT_EQ(h.recorder.states().back().error, message);
  // The same text goes to the state callback and to LastError, so a caller that only asks
  // afterwards learns the reason too.
  EXPECT_EQ(service.LastError(), message);
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] password query left unanswered: 'Auth'"));

  // A second query in the same start is not news.
  h.server.announce(kQuery);
  // Once the second query has gone out, two further polls make sure the monitor has read it before
  // the list of states is compared.
  ASSERT_TRUE(waitUntil([&] { return h.server.announced(); }));
  const std::size_t polls = h.server.count("status 2");
  ASSERT_TRUE(waitUntil([&] { return h.server.count("status 2") >= polls + 2; }));
  EXPECT_EQ(h.recorder.statuses(),
            (std::vector<std::string>{"disconnected", "connecting", "error"}));
  // Nothing was ever sent in answer.
  for (const std::string& command : h.server.commands())
    EXPECT_TRUE(command == "state on all" || command == "status 2") << command;
}

// An exit code and the exact message it must produce; code 0 is worded differently from a failure,
// but both are reported.
struct ExitCase {
  int code;
  const char* message;
};

class OpenVpnExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(OpenVpnExitTest, IsReportedAgainAtMostOncePerPeriod) {
  const ExitCase& c = GetParam();
  OpenVpnHarness h;
  // A dead process is noticed again on each round of the monitor, so this period is what limits
  // the repeats. It is kept short to see several of them in one test.
  h.settings.timings.exitReportRepeatMs = 200;
  // Stamps each recorded state with the tick at which its callback ran; the gaps below are
  // computed from these notes.
  h.recorder.annotate = [] { return std::to_string(TickMs()); };
  OpenVpnService& service = h.make();
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  h.os.launcher.lastChild()->exitNow(c.code);

  // Start itself reports a "disconnected" without a message. Filtering on the error text leaves
  // only the reports about the exit.
  auto reports = [&] {
    std::vector<vpn_test::CallbackRecorder::State> out;
    for (const auto& state : h.recorder.states())
      if (state.status == "disconnected" && !state.error.empty()) out.push_back(state);
    return out;
  };
  // Three reports give two gaps to measure, and they show that the report is repeated and not made
  // just once.
  ASSERT_TRUE(waitUntil([&] { return reports().size() >= 3; }));
  const auto seen = reports();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].error, c.message);
    if (i == 0) continue;
    // Generous slack for when the callback ran; without the limit they come every 5 ms.
    const auto gap = std::stoul(seen[i].note) - std::stoul(seen[i - 1].note);
    // The period is 200 ms; the floor of 150 allows one callback to run up to 50 ms late and the
    // next one on time.
    EXPECT_GE(gap, 150u) << "report " << i;
  }
  EXPECT_EQ(service.LastError(), c.message);
  EXPECT_TRUE(h.recorder.hasLog(std::string("[openvpn] ") + c.message));

  // Stop's own report carries no message.
  service.Stop();
  // The last state must be the one from Stop, so no exit report may follow once Stop has returned.
  EXPECT_EQ(h.recorder.states().back().status, "disconnected");
  EXPECT_EQ(h.recorder.states().back().error, "");
}

// Both codes go through the same checks, so a clean exit with code 0 is repeated and limited just
// like a failure.
INSTANTIATE_TEST_SUITE_P(
    Codes, OpenVpnExitTest,
    ::testing::Values(ExitCase{0, "openvpn exited (code 0) while tunnel was in use"},
                      ExitCase{1, "openvpn exited unexpectedly (code 1); check openvpn.log"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) {
      return "Code" + std::to_string(info.param.code);
    });

// ---- the ping check ------------------------------------------------------------------

struct PingCase {
  // errors counts finished runs of three failures in a row, not single failed pings.
  const char* name;
  std::vector<bool> outcomes;  // then every echo is answered
  std::size_t errors;
};

class OpenVpnPingTest : public ::testing::TestWithParam<PingCase> {};

TEST_P(OpenVpnPingTest, ReportsThreeFailuresInARow) {
  const PingCase& c = GetParam();
  OpenVpnHarness h;
  // One millisecond between pings lets the scripted outcomes pass quickly; the rule under test
  // counts failures, not time.
  h.settings.timings.pingPeriodMs = 1;
  h.os.echoCheck.script(c.outcomes);
  OpenVpnService& service = h.make();
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  // Waits for three answered echoes beyond the script, so the last scripted outcome has been
  // judged before Stop. Six outcomes, for example, mean waiting for nine calls.
  ASSERT_TRUE(waitUntil([&] { return h.os.echoCheck.callCount() >= c.outcomes.size() + 3; }));
  service.Stop();

  // Read after Stop, when no further ping can add a state.
  EXPECT_EQ(h.recorder.countStatus("error"), c.errors);
  for (const auto& state : h.recorder.states()) {
    if (state.status != "error") continue;
    EXPECT_EQ(state.error,
              "openvpn alive but tunnel unreachable (ping 192.0.2.7 failed 3 times); check "
              "openvpn.log");
  }
  const auto calls = h.os.echoCheck.calls();
  EXPECT_EQ(formatIp(calls.front().target), "192.0.2.7");
  EXPECT_EQ(calls.front().timeoutMs, h.settings.timings.pingTimeoutMs);
}

// An answer sets the run back to zero, and so does a report. Two failures, a success and three
// failures count 1, 2, 0, 1, 2, 3 and give one error; six failures reach three twice and give two.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, OpenVpnPingTest,
    ::testing::Values(PingCase{"TwoFailuresThenSuccess", {false, false, true}, 0},
                      PingCase{"ThreeFailures", {false, false, false}, 1},
                      PingCase{
                          "TwoThenSuccessThenThree", {false, false, true, false, false, false}, 1},
                      PingCase{"SixFailures", {false, false, false, false, false, false}, 2}),
    [](const ::testing::TestParamInfo<PingCase>& info) { return info.param.name; });

// ---- the output reader ---------------------------------------------------------------

// OpenVPN's console output first; once it closes (OpenVPN writes to its --log file from
// early on), the log file, whose "Initialization Sequence Completed" counts as connected.
TEST(OpenVpnOutput, ForwardsWholeLinesThenFollowsTheLogFile) {
  OpenVpnHarness h;
  // "first line" is split over two chunks and ends with CR LF, and the last chunk has no line end.
  // The reader has to join the parts, drop the carriage return and keep the tail until the pipe
  // closes.
  h.os.launcher.setScript({.outputChunks = {"first li", "ne\r\nsecond\n", "unterminated"}});
  OpenVpnService& service = h.make();
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  // Seen while the process still runs: finished lines are passed on at once and do not wait for
  // the pipe to close.
  ASSERT_TRUE(waitUntil([&] { return h.recorder.hasLog("[openvpn] second"); }));
  h.os.launcher.lastChild()->exitNow(0);  // the pipe closes
  ASSERT_TRUE(waitUntil([&] { return h.recorder.hasLog("[openvpn] unterminated"); }));

  std::vector<std::string> output;
  for (const std::string& line : h.recorder.logs()) {
    // "[openvpn] ne" can match only if the second chunk was forwarded on its own, and "[openvpn]
    // first" would also pick up the cut "first li". Either mistake would then show in the
    // comparison below.
    for (const char* start : {"[openvpn] first", "[openvpn] ne", "[openvpn] second", "[openvpn] unterminated"}) {
      if (line.rfind(start, 0) == 0) output.push_back(line);
    }
  }
  EXPECT_EQ(output, (std::vector<std::string>{"[openvpn] first line", "[openvpn] second",
                                              "[openvpn] unterminated"}));

  // The line must not be there yet; otherwise the wait after the append would prove nothing about
  // the log file.
  EXPECT_FALSE(h.recorder.hasLog("[openvpn] Initialization Sequence Completed"));
  // OpenVPN creates its log file and writes to it.
  h.os.fileStore.append(h.logPath(), "TUN/TAP device Korvanta opened\nInitialization Sequence Completed\n");
  ASSERT_TRUE(waitUntil([&] { return h.recorder.hasLog("[openvpn] Initialization Sequence Completed"); }));
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] TUN/TAP device Korvanta opened"));
  // Only the presence of "connected" is checked, because the exited process also leads to
  // "disconnected" reports whose number and place depend on timing.
  const auto statuses = h.recorder.statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "connected"), statuses.end());
}

}  // namespace
}  // namespace korvanta
