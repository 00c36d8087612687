// korvanta-cli ping in both modes over nodes on loopback: real mode runs the core (Debian's
// v2ray behind an "xray" wrapper taking Xray's command line) and fetches the test page
// through each node; tcp mode only knocks on the node's port.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/base/core/json.h"
#include "app/base/models/app_settings.h"
#include "app/base/storage/local_storage.h"
#include "tests/integration/support/child_process.h"
#include "tests/integration/support/free_port.h"
#include "tests/integration/support/local_http_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = korvanta::test_support;
using korvanta::app::Json;
using namespace std::chrono_literals;

const std::string kCli = std::string(KORVANTA_BINARY_DIR) + "/cli/korvanta-cli";
// The server's client list and the links use the same id; with another one the server would refuse
// the good node.
constexpr const char* kUserId = "3f1c2a4e-8b7d-4e21-9c55-0a6d7e8f9b10";

// The remark is appended as it is, so callers must pass a word that needs no percent-encoding.
std::string vlessLink(uint16_t port, const char* remark) {
  return "vless://" + std::string(kUserId) + "@127.0.0.1:" + std::to_string(port) +
         "?type=tcp&security=none#" + remark;
}

// The printed line of the node with this remark; empty when there is none.
std::string lineOf(const std::string& out, const std::string& remark) {
  std::istringstream lines(out);
  // The remark is compared with the end of the line, where the tool prints it. The length is
  // checked first, because the subtraction is unsigned and would wrap around on a shorter line.
  for (std::string line; std::getline(lines, line);)
    if (line.size() >= remark.size() && line.compare(line.size() - remark.size(), remark.size(), remark) == 0)
      return line;
  return "";
}

bool contains(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }

class CliPingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    v2ray_ = ts::findOnPath("v2ray");
    // GTEST_SKIP returns from SetUp and the test body is not run, so the tests may rely on the
    // server being there.
    if (!v2ray_) GTEST_SKIP() << "needs v2ray on PATH (scripts/setup.sh installs it)";
    const std::vector<uint16_t> ports = ts::reserveLoopbackPorts(2);
    serverPort_ = ports[0];
    nothingListens_ = ports[1];
    // The braces decide the JSON type: a list of pairs that start with a string becomes an object,
    // and one more pair of braces around it makes an array, as inbounds, clients and outbounds
    // need. The "freedom" outbound connects directly, which lets the server reach the page on
    // loopback.
    const Json server{
        {"log", {{"loglevel", "warning"}}},
        {"inbounds",
         {{{"listen", "127.0.0.1"}, {"port", serverPort_}, {"protocol", "vless"},
           {"settings", {{"clients", {{{"id", kUserId}}}}, {"decryption", "none"}}}}}},
        {"outbounds", {{{"protocol", "freedom"}}}}};
    ts::writeFile(dir_.path() / "server.json", server.dump());
    server_ = std::make_unique<ts::ChildProcess>(
        std::vector<std::string>{v2ray_->string(), "-config", (dir_.path() / "server.json").string()},
        dir_.path() / "server.log");
    // The first ping must not come before the port is open, or the good node would look dead. The
    // callback ends the wait early if the server has exited.
    ASSERT_EQ(ts::waitUntilListening({serverPort_}, [&] { return server_->running(); }, 10s),
              ts::ListenWait::listening)
        << server_->output();

    std::filesystem::create_directories(coreFolder());
    std::filesystem::create_directories(dir_.path() / "no-core");
    // The shell notes its own pid, and exec then puts the core in its place under the same pid, so
    // the file names the core processes themselves, one line per start. "shift" drops the first
    // argument, the subcommand of Xray's command line.
    ts::writeFile(coreFolder() / "xray", "#!/bin/sh\n"
                                         "echo $$ >> \"$(dirname \"$0\")/pids\"\n"
                                         "shift\n"
                                         "exec " + v2ray_->string() + " \"$@\"\n");
    std::filesystem::permissions(coreFolder() / "xray", std::filesystem::perms::owner_all);

    // The test page is the local server; the rest of the settings as stored by default.
    korvanta::app::LocalStorage storage;
    storage.init(home() / "preferences.json");
    // Without this the real mode would fetch the default test address and depend on the network;
    // with it, page_ can count the requests that came through.
    storage.saveSettings(korvanta::app::AppSettings{}.copyWith({.latencyTestUrl = page_.url()}));
    storage.flush();

    const auto added = cli({"subscription", "add",
                            vlessLink(serverPort_, "good") + "\n" + vlessLink(nothingListens_, "dead")});
    ASSERT_TRUE(added.succeeded()) << added.describe();
  }

  // An empty coreDir stands for coreFolder(), since a default argument cannot call a non-static
  // member function.
  ts::CommandResult cli(std::vector<std::string> args, const std::filesystem::path& coreDir = {}) {
    args.insert(args.begin(), kCli);
    return ts::runCommand(std::move(args), 60s,
                          {{"KORVANTA_HOME", home().string()},
                           {"KORVANTA_API_BASE_URL", "http://127.0.0.1:9"},
                           {"KORVANTA_CORE_DIR", (coreDir.empty() ? coreFolder() : coreDir).string()}});
  }

  std::filesystem::path home() const { return dir_.path() / "home"; }
  std::filesystem::path coreFolder() const { return dir_.path() / "core"; }

  ts::TempDir dir_{"korvanta-cli-ping-"};
  ts::LocalHttpServer page_{"ok\n"};
  std::optional<std::filesystem::path> v2ray_;
  uint16_t serverPort_ = 0;
  uint16_t nothingListens_ = 0;
  // Stays null when the test is skipped. Declared last, it is destroyed first, before the folder
  // that holds its configuration and log.
  std::unique_ptr<ts::ChildProcess> server_;
};

TEST_F(CliPingTest, RealModeIsTheDefaultAndGoesThroughTheNodes) {
  // No --mode is given, so this also fixes the default.
  const auto real = cli({"ping", "--all"});
  ASSERT_TRUE(real.succeeded()) << real.describe();
  EXPECT_TRUE(contains(lineOf(real.out, "good"), " ms ")) << real.out;
  const std::string dead = lineOf(real.out, "dead");
  // The core accepts the request locally before it finds the node's port closed, so the failure
  // may show up as a timeout or as an error; both are right.
  EXPECT_TRUE(contains(dead, "超时") || contains(dead, "失败")) << real.out;
  EXPECT_EQ(page_.pagesServed(), 1) << "only the good node reached the page";

  // One core ran, and it is gone with the command.
  std::istringstream pids(ts::readFile(coreFolder() / "pids"));
  std::vector<int> started;
  for (int pid; pids >> pid;) started.push_back(pid);
  // One entry for two nodes: the core is started once for the whole command, not once per node.
  ASSERT_EQ(started.size(), 1u);
  errno = 0;
  // Signal 0 sends nothing and only checks that the process exists. ESRCH means it is gone
  // altogether; an ended process that nobody had waited for would still be found.
  EXPECT_EQ(::kill(started.front(), 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(CliPingTest, TcpModeAndAMissingCoreKnockOnTheNodesPortOnly) {
  const auto tcp = cli({"ping", "--all", "--mode", "tcp"});
  ASSERT_TRUE(tcp.succeeded()) << tcp.describe();
  // The good node answers because its server listens; no VLESS request is made in this mode.
  EXPECT_TRUE(contains(lineOf(tcp.out, "good"), " ms ")) << tcp.out;
  EXPECT_TRUE(contains(lineOf(tcp.out, "dead"), "不可达")) << tcp.out;

  // Real mode is asked for but the folder holds no core. The command still succeeds, with a notice
  // on standard error and TCP results.
  const auto noCore = cli({"ping", "--all", "--mode", "real"}, dir_.path() / "no-core");
  ASSERT_TRUE(noCore.succeeded()) << noCore.describe();
  EXPECT_TRUE(contains(noCore.err, "改用 TCP 测速")) << noCore.err;
  EXPECT_TRUE(contains(lineOf(noCore.out, "dead"), "不可达")) << noCore.out;

  // The wrapper creates this file when it is started, so its absence covers both runs above.
  EXPECT_FALSE(std::filesystem::exists(coreFolder() / "pids")) << "no core was started";
  EXPECT_EQ(page_.pagesServed(), 0);
}

TEST_F(CliPingTest, AnUnknownModeIsBadUsage) {
  const auto bad = cli({"ping", "--mode", "icmp"});
  // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first. Code 2 is the
  // one for bad usage.
  EXPECT_TRUE(WIFEXITED(bad.waitStatus) && WEXITSTATUS(bad.waitStatus) == 2) << bad.describe();
}

}  // namespace
