// The post-connect report with this machine's own tools; the fetches go to a loopback port
// that refuses them, and the name looked up is localhost.
#include "app/vpn/diag_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/unit/app_qt/api/await_task.h"
#include "tests/unit/app_qt/api/scripted_operator.h"

namespace korvanta::app {
namespace {

using test_support::await;

// Takes only lines that end in a line break; text after the last one is dropped. "a\n\nb\n" gives
// a, an empty line and b, so an empty last entry means that the report closes with a blank line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The section titles of the report, in order.
std::vector<std::string> titles(const std::string& report) {
  std::vector<std::string> out;
  for (const std::string& line : linesOf(report)) {
    // The length check leaves room for both markers and at least one character between them. "---
    // ip addr ---" has 15 characters, and cutting 4 at each end leaves the 7 of "ip addr".
    if (line.size() > 8 && line.rfind("--- ", 0) == 0 && line.compare(line.size() - 4, 4, " ---") == 0)
      out.push_back(line.substr(4, line.size() - 8));
  }
  return out;
}

// The lines of one section, from its "$ " line up to the next section.
std::vector<std::string> section(const std::string& report, const std::string& title) {
  const auto lines = linesOf(report);
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& line : lines) {
    // A section ends at the next title or at the rule of 45 equals signs that frames a report. A
    // rule made of dashes does not count, as its fourth character is a dash and not a space.
    if (line.rfind("--- ", 0) == 0 || line == std::string(45, '=')) {
      // Stops after the first section with this title, so when several reports are in one file the
      // oldest one is read.
      if (inside) break;
      inside = line == "--- " + title + " ---";
      // The title line itself is left out. Entry 0 is therefore the command and entry 1 its exit
      // code or the error, which the tests index directly.
      continue;
    }
    if (inside) out.push_back(line);
  }
  return out;
}

class DiagLogTest : public ::testing::Test {
 protected:
  DiagLogTest() {
    test_support::ensureCoreApplication();
    // The folder is not created here; the run has to make it before it can write the report.
    settings.folder = temp.path() / "private";
    settings.probeHost = "localhost";
    settings.probeUrl = "http://127.0.0.1:9/generate_204";
    settings.traceUrl = "http://127.0.0.1:9/cdn-cgi/trace";
    // A path that does not exist makes the case of a missing tool happen on every machine, whether
    // or not the real tool is installed.
    settings.tools.resolvectl = QStringLiteral("/nonexistent/resolvectl");
  }
  std::string report() const { return korvanta::test_support::readFile(settings.folder / "diag.log"); }

  korvanta::test_support::TempDir temp;
  DiagLogSettings settings;
};

TEST_F(DiagLogTest, ConnectedXrayReportHasEverySectionInOrder) {
  DiagLog diag(settings);
  await(diag.runAfterConnect("东京 01", "connected", "xray"));
  const std::string text = report();
  const auto lines = linesOf(text);
  // Checked as an assertion because the lines are indexed right after it; a short report would
  // otherwise be read past its end.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(45, '='));
  EXPECT_NE(lines[1].find("] POST-CONNECT DIAG  outcome=connected  node=东京 01  family=xray"),
            std::string::npos);
  EXPECT_EQ(lines[1][0], '[');
  EXPECT_EQ(lines[2], "logfile: " + (settings.folder / "diag.log").string());
  EXPECT_EQ(lines[3], std::string(45, '-'));
  // The closing rule and the blank line after it are what parts this report from one appended
  // later.
  EXPECT_EQ(lines[lines.size() - 2], std::string(45, '='));
  EXPECT_EQ(lines.back(), "");

  // The whole list is compared, so a section that is missing, added or moved fails the test.
  EXPECT_EQ(titles(text),
            (std::vector<std::string>{"ip addr", "ip route", "ip -6 route", "ip rule",
                                      "ip -6 rule", "nft list ruleset", "resolvectl status",
                                      "cat /etc/resolv.conf", "ss -tnp",
                                      "curl http://127.0.0.1:9/generate_204 (via tunnel)",
                                      "curl http://127.0.0.1:9/cdn-cgi/trace (no DNS, just IP)",
                                      "getent hosts localhost", "ps -C xray"}));
  const auto addr = section(text, "ip addr");
  ASSERT_GE(addr.size(), 2u);
  EXPECT_EQ(addr[0], "$ ip addr");
  EXPECT_EQ(addr[1], "exit: 0");
  EXPECT_NE(text.find("127.0.0.1"), std::string::npos);  // loopback in the address list
  // A missing tool is recorded in its section and the report goes on.
  const auto resolved = section(text, "resolvectl status");
  ASSERT_GE(resolved.size(), 2u);
  EXPECT_EQ(resolved[1].rfind("threw: ", 0), 0u);
  const auto curl = section(text, "curl http://127.0.0.1:9/generate_204 (via tunnel)");
  ASSERT_GE(curl.size(), 2u);
  EXPECT_EQ(curl[0],
            "$ curl -sS --max-time 8 -o /dev/null -w HTTP=%{http_code} time=%{time_total} "
            "remote=%{remote_ip}\\n http://127.0.0.1:9/generate_204");
  EXPECT_NE(curl[1], "exit: 0");  // refused
  // Code 7 is curl's own for a connection that could not be made, so the tool did run and its
  // error output was taken into the report.
  EXPECT_NE(text.find("stderr: curl: (7)"), std::string::npos);
  const auto lookup = section(text, "getent hosts localhost");
  ASSERT_GE(lookup.size(), 3u);
  EXPECT_EQ(lookup[1], "exit: 0");

  // The routes also go to a file of their own, which starts directly with the command and its exit
  // code and has a part for the error output.
  const std::string routes = korvanta::test_support::readFile(settings.folder / "routes.txt");
  EXPECT_EQ(routes.rfind("--- ip route exit=0 ---\n", 0), 0u);
  EXPECT_NE(routes.find("\n\nstderr:\n"), std::string::npos);
}

// Two runs into one file. The first passes no family: its heading leaves the word out, yet the
// process list is still taken for xray, which is why that section is counted twice.
TEST_F(DiagLogTest, FailedConnectWithoutCurlStillChecksTheName) {
  settings.tools.curl = QStringLiteral("/nonexistent/curl");
  DiagLog diag(settings);
  await(diag.runAfterConnect("节点", "failed: VpnException: boom"));
  await(diag.runAfterConnect("节点", "connected", "xray"));  // appended, not replaced
  const std::string text = report();
  const auto lines = linesOf(text);
  EXPECT_NE(lines[1].find("outcome=failed: VpnException: boom  node=节点"), std::string::npos);
  EXPECT_EQ(lines[1].find("family="), std::string::npos);
  for (const char* title : {"curl http://127.0.0.1:9/generate_204 (via tunnel)",
                            "curl http://127.0.0.1:9/cdn-cgi/trace (no DNS, just IP)"}) {
    SCOPED_TRACE(title);
    const auto lines = section(text, title);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("threw: ", 0), 0u);
  }
  // Each run contributes one of these sections, so a count of two shows that the missing curl
  // stopped neither run. Without the openvpn family there is no log tail.
  const auto all = titles(text);
  EXPECT_EQ(std::count(all.begin(), all.end(), "getent hosts localhost"), 2);
  EXPECT_EQ(std::count(all.begin(), all.end(), "ps -C xray"), 2);
  EXPECT_EQ(std::count(all.begin(), all.end(), "openvpn.log (tail)"), 0);
}

TEST_F(DiagLogTest, OpenVpnReportEndsWithTheNewestLogsTail) {
  // The log has to be there before the run, so this test makes the folder itself.
  std::filesystem::create_directories(settings.folder);
  {
    // The stream lives in a block of its own so that it is closed, and all 130 lines are written
    // out, before the report reads the file.
    std::ofstream log(settings.folder / "openvpn.log");
    for (int i = 0; i < 130; ++i) log << "ovpn line " << i << "\n";
  }
  DiagLog diag(settings);
  await(diag.runAfterConnect("荷兰", "timeout: late", "openvpn"));
  const std::string text = report();
  const auto all = titles(text);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), "openvpn.log (tail)");
  EXPECT_NE(std::find(all.begin(), all.end(), "ps -C openvpn"), all.end());
  const auto tail = section(text, "openvpn.log (tail)");
  ASSERT_GE(tail.size(), 4u);
  EXPECT_EQ(tail[1], "exit: 0");
  EXPECT_EQ(tail[2], "== " + (settings.folder / "openvpn.log").string() + " ==");
  EXPECT_EQ(tail[3], "ovpn line 10");  // the last 120 of 130
  EXPECT_NE(text.find("ovpn line 129"), std::string::npos);
}

// A regular file stands where the parent folder would have to be, so the folder cannot be created.
// The run must finish without throwing into the caller, as the awaited task would otherwise fail
// the test.
TEST_F(DiagLogTest, AFolderThatCannotBeMadeEndsTheRunQuietly) {
  const auto blocker = temp.path() / "file";
  korvanta::test_support::writeFile(blocker, "x");
  settings.folder = blocker / "sub";
  DiagLog diag(settings);
  await(diag.runAfterConnect("n", "connected", "xray"));
  EXPECT_FALSE(std::filesystem::exists(settings.folder));
}

}  // namespace
}  // namespace korvanta::app
