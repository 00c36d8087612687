// korvanta-cli connect inside a namespace of the test's own: it signs in to the dev
// operator, connects through the stand-in core until interrupted, and SIGINT takes
// everything down again.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "tests/integration/support/child_process.h"
#include "tests/netns/support/dev_operator.h"
#include "tests/netns/support/host_sandbox.h"
#include "tests/netns/support/processes.h"
#include "tests/support/scoped_env.h"

namespace korvanta::test {
namespace {

using test_support::ChildProcess;
using test_support::runCommand;

const std::string kCli = std::string(KORVANTA_BINARY_DIR) + "/cli/korvanta-cli";
constexpr const char* kUserKioslaverc =
    "[General]\nsomething=else\n\n[Proxy Settings]\nProxyType=1\n"
    "httpProxy=http://10.0.0.1 3128\nNoProxyFor=localhost,.corp\n";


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
  DevOperator server(dir, "trojan://secret@10.200.0.1:443?security=tls&sni=node.example.test#东京 01\n");
  ASSERT_TRUE(server.ready()) << server.output();
  const std::string& baseUrl = server.baseUrl;
  const std::string& password = server.password;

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
  // With the traces: the figures and the masked configuration too.
  ChildProcess connect({kCli, "connect", "--verbose", "--core-dir",
                        sandbox.hostSettings().xrayCoreFolder.string(), "--resolv-conf",
                        sandbox.resolvConf().string(), "--probe-host", HostSandbox::kProbeHost},
                       dir / "connect.log", env);
  const bool verified = eventually([&] {
    const std::string out = connect.output();
    return out.find("隧道已验证") != std::string::npos && out.find("流量:") != std::string::npos;
  });
  ASSERT_TRUE(verified) << connect.output();
  EXPECT_NE(connect.output().find("xray config: "), std::string::npos) << connect.output();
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

// Run as root with no helper, connect runs the service itself; killed with SIGKILL, it
// leaves its core, device and routes, and the next command of any kind takes them away.
TEST_F(CliConnectNetns, AKilledConnectIsCleanedUpByTheNextCommand) {
  HostSandbox sandbox;
  const auto& dir = sandbox.folder();
  DevOperator server(dir, "trojan://secret@10.200.0.1:443?security=tls&sni=node.example.test#东京 01\n");
  ASSERT_TRUE(server.ready()) << server.output();
  // A KDE desktop whose proxy settings the connection switches.
  const auto desktop = dir / "desktop";
  std::filesystem::create_directories(desktop);
  writeFile(desktop / "kioslaverc", kUserKioslaverc);
  const test_support::EnvOverrides env = {
      {"KORVANTA_HOME", (dir / "home").string()},
      {"KORVANTA_API_BASE_URL", server.baseUrl},
      {"KORVANTA_HELPER_SOCKET", (dir / "no-helper.sock").string()},
      {"XDG_CURRENT_DESKTOP", "KDE"},
      {"XDG_CONFIG_HOME", desktop.string()},
  };
  writeFile(dir / "password", server.password + "\n");
  const auto login = runCommand(
      {"/bin/sh", "-c", "'" + kCli + "' login demo --password-stdin < '" + (dir / "password").string() + "'"},
      std::chrono::seconds(60), env);
  ASSERT_TRUE(login.succeeded()) << login.describe() << login.out;
  // The core itself in the core folder: the clean-up ends only the image it recorded.
  const auto cores = dir / "cores";
  std::filesystem::create_directories(cores);
  std::filesystem::create_symlink(standInCore(), cores / "xray");

  const auto network = [&] {
    return sandbox.ns().run("ip addr show | sed \"s/ tentative//\"; ip route show; ip -6 route show").output;
  };
  const std::string before = network();
  ChildProcess connect({kCli, "connect", "--core-dir", cores.string(), "--resolv-conf",
                        sandbox.resolvConf().string(), "--probe-host", HostSandbox::kProbeHost},
                       dir / "connect.log", env);
  ASSERT_TRUE(eventually([&] { return connect.output().find("隧道已验证") != std::string::npos; }))
      << connect.output();
  // Without --verbose: the state lines and where the diagnostics go, not the traces.
  EXPECT_TRUE(eventually([&] { return connect.output().find("诊断信息: ") != std::string::npos; }))
      << connect.output();
  for (const char* trace : {"xray config: ", "[VPN-NATIVE]", "流量:"})
    EXPECT_EQ(connect.output().find(trace), std::string::npos) << trace << "\n" << connect.output();
  ASSERT_TRUE(eventually([&] { return readFile(desktop / "kioslaverc") != kUserKioslaverc; }));
  connect.sendSignal(SIGKILL);
  ASSERT_TRUE(connect.waitForExit(std::chrono::seconds(10)).has_value());
  ASSERT_NE(network(), before) << "the killed run left nothing to clean up";

  const auto nodes = runCommand({kCli, "nodes"}, std::chrono::seconds(60), env);
  EXPECT_TRUE(nodes.succeeded()) << nodes.describe() << nodes.out << nodes.err;
  EXPECT_NE(nodes.err.find("put back process"), std::string::npos) << nodes.err;
  EXPECT_EQ(network(), before) << nodes.err;
  EXPECT_EQ(readFile(desktop / "kioslaverc"), kUserKioslaverc) << nodes.err;
  EXPECT_EQ(processesNaming((cores / "xray").string() + " run"), "") << "the orphaned core still runs";
}

}  // namespace
}  // namespace korvanta::test
