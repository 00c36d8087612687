// korvanta-cli connect inside a namespace of the test's own: it signs in to the dev
// operator, connects through the stand-in core until interrupted, and SIGINT takes
// everything down again.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "tests/integration/support/child_process.h"
#include "tests/netns/support/host_sandbox.h"
#include "tests/support/scoped_env.h"

namespace korvanta::test {
namespace {

using test_support::ChildProcess;
using test_support::runCommand;
using Clock = std::chrono::steady_clock;

const std::string kCli = std::string(KORVANTA_BINARY_DIR) + "/cli/korvanta-cli";
const std::string kOperator = std::string(KORVANTA_BINARY_DIR) + "/tools/korvanta-operator";
constexpr const char* kUserKioslaverc =
    "[General]\nsomething=else\n\n[Proxy Settings]\nProxyType=1\n"
    "httpProxy=http://10.0.0.1 3128\nNoProxyFor=localhost,.corp\n";

// Polls `done` until it holds or a generous limit passes.
template <typename Done>
bool eventually(Done done, std::chrono::seconds limit = std::chrono::seconds(40)) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string firstLineAfter(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  if (at == std::string::npos) return "";
  const auto end = text.find('\n', at);
  return text.substr(at + marker.size(), end - at - marker.size());
}

class CliConnectNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root and network namespaces";
  }
};

TEST_F(CliConnectNetns, ConnectsUntilInterruptedAndLeavesNothingBehind) {
  HostSandbox sandbox;  // this thread, and the children it starts, live in the namespace
  const auto& dir = sandbox.folder();
  writeFile(dir / "kioslaverc", kUserKioslaverc);
  writeFile(dir / "nodes.txt",
            "trojan://secret@10.200.0.1:443?security=tls&sni=node.example.test#东京 01\n");

  ChildProcess server({kOperator, "--port", "0", "--data", (dir / "operator.json").string(),
                       "--nodes", (dir / "nodes.txt").string()},
                      dir / "operator.log");
  ASSERT_TRUE(eventually([&] { return server.output().find("demo account") != std::string::npos; }))
      << server.output();
  const std::string baseUrl = firstLineAfter(server.output(), "listening on ");
  const std::string password = firstLineAfter(server.output(), "demo account: demo / ");

  const test_support::EnvOverrides env = {
      {"KORVANTA_HOME", (dir / "home").string()},
      {"KORVANTA_API_BASE_URL", baseUrl},
      {"XDG_CONFIG_HOME", dir.string()},
      {"XDG_CURRENT_DESKTOP", "KDE"},
  };
  writeFile(dir / "password", password + "\n");
  const auto login = runCommand(
      {"/bin/sh", "-c", "'" + kCli + "' login demo --password-stdin < '" + (dir / "password").string() + "'"},
      std::chrono::seconds(60), env);
  ASSERT_TRUE(login.succeeded()) << login.describe() << login.out;

  // Duplicate address detection may still mark the link-local address "tentative" here.
  const auto network = [&] {
    return sandbox.ns().run("ip addr show | sed \"s/ tentative//\"; ip route show; ip -6 route show").output;
  };
  const std::string before = network();
  ChildProcess connect({kCli, "connect", "--core-dir", sandbox.hostSettings().xrayCoreFolder.string(),
                        "--resolv-conf", sandbox.resolvConf().string(), "--probe-host",
                        HostSandbox::kProbeHost},
                       dir / "connect.log", env);
  const bool verified = eventually([&] {
    const std::string out = connect.output();
    return out.find("隧道已验证") != std::string::npos && out.find("流量:") != std::string::npos;
  });
  ASSERT_TRUE(verified) << connect.output();
  EXPECT_NE(readFile(sandbox.resolvConf()), HostSandbox::kOriginalResolvConf);
  EXPECT_NE(readFile(dir / "kioslaverc"), kUserKioslaverc);
  EXPECT_TRUE(std::filesystem::exists(dir / "home" / "run" / "xray_config.json"));

  connect.sendSignal(SIGINT);
  const auto status = connect.waitForExit(std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value()) << connect.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << connect.output();
  EXPECT_NE(connect.output().find("已断开"), std::string::npos) << connect.output();

  EXPECT_EQ(network(), before);
  EXPECT_EQ(readFile(sandbox.resolvConf()), HostSandbox::kOriginalResolvConf);
  EXPECT_EQ(readFile(dir / "kioslaverc"), kUserKioslaverc);
  EXPECT_FALSE(std::filesystem::exists(dir / "home" / "run" / "xray_config.json"));
  // The connection's traffic is in the statistics the next run reads.
  EXPECT_NE(readFile(dir / "home" / "preferences.json").find("server_traffic"), std::string::npos);
}

}  // namespace
}  // namespace korvanta::test
