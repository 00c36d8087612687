// The system proxy belongs to the desktop of the user who connects, also when the
// privileged helper runs the VPN: korvanta-cli, run as an unprivileged member of the
// helper's group with KDE settings in a folder of its own, switches that user's
// kioslaverc while connected and puts it back after; root's, which the helper would see,
// stays as it was. Then the real window, as the same user on a private Xvfb display,
// attaches to a connection a killed CLI left up: it keeps the proxy the CLI switched,
// and when another client ends the connection it puts the user's settings back.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/integration/support/child_process.h"
#include "tests/netns/support/dev_operator.h"
#include "tests/netns/support/host_sandbox.h"
#include "tests/ui/support/xvfb_display.h"

namespace korvanta::test {
namespace {

using test_support::ChildProcess;
using test_support::runCommand;

const std::string kBuild = KORVANTA_BINARY_DIR;
constexpr const char* kUser = "65534";        // nobody
constexpr const char* kHelperGroup = "4242";  // a group of the test's own, by number
constexpr const char* kUsersKioslaverc =
    "[General]\nsomething=else\n\n[Proxy Settings]\nProxyType=1\n"
    "httpProxy=http://10.0.0.1 3128\nNoProxyFor=localhost,.corp\n";
constexpr const char* kRootsKioslaverc = "[Proxy Settings]\nProxyType=1\nhttpProxy=http://10.9.9.9 8080\n";
constexpr const char* kSwitched = "socksProxy=socks://127.0.0.1 10808";

// `command` as the unprivileged member of the helper's group.
std::vector<std::string> asMember(std::vector<std::string> command) {
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid", kUser,          "--regid",
                                   kUser,              "--groups", kHelperGroup};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

// A copy of a program of the build that the user can run: the build folder may lie where
// it cannot look.
std::string userCopy(const std::filesystem::path& folder, const std::string& built) {
  const std::filesystem::path copy = folder / std::filesystem::path(built).filename();
  std::filesystem::copy_file(built, copy);
  return copy.string();
}

TEST(UserProxyNetns, TheMembersOwnDesktopProxyIsSwitchedAndRootsIsLeftAlone) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root and network namespaces";
  HostSandbox sandbox;
  const auto& dir = sandbox.folder();
  DevOperator server(dir, "trojan://secret@10.200.0.1:443?security=tls&sni=node.example.test#东京 01\n");
  ASSERT_TRUE(server.ready()) << server.output();

  // Root's desktop, as the helper sees it, with a backup of a proxy switch left in the
  // helper's state folder that a helper serving the proxy would put back at start.
  const std::filesystem::path rootConfig = dir / "root-config";
  std::filesystem::create_directories(rootConfig);
  writeFile(rootConfig / "kioslaverc", kRootsKioslaverc);
  const std::filesystem::path state = dir / "state";
  std::filesystem::create_directories(state);
  std::filesystem::permissions(state, std::filesystem::perms::owner_all);
  writeFile(state / "system_proxy.backup", "korvanta-proxy-backup 1\n0\n");
  const std::filesystem::path socket = dir / "run" / "helper.sock";
  ChildProcess helper({kBuild + "/runner/korvanta-helper", "--socket", socket.string(), "--group",
                       kHelperGroup, "--core-dir", sandbox.hostSettings().xrayCoreFolder.string(),
                       "--state-dir", state.string(), "--resolv-conf", sandbox.resolvConf().string(),
                       "--probe-host", HostSandbox::kProbeHost},
                      dir / "helper.log",
                      {{"XDG_CURRENT_DESKTOP", "KDE"}, {"XDG_CONFIG_HOME", rootConfig.string()}});
  ASSERT_TRUE(eventually([&] { return helper.output().find("serving on") != std::string::npos; }))
      << helper.output();

  // The user's own state and KDE settings, which the user can write.
  const std::filesystem::path home = dir / "home";
  const std::filesystem::path kioslaverc = home / ".config" / "kioslaverc";
  std::filesystem::create_directories(kioslaverc.parent_path());
  writeFile(kioslaverc, kUsersKioslaverc);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  std::filesystem::permissions(dir, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  const test_support::EnvOverrides env = {
      {"KORVANTA_HOME", home.string()},
      {"KORVANTA_API_BASE_URL", server.baseUrl},
      {"KORVANTA_HELPER_SOCKET", socket.string()},
      {"XDG_RUNTIME_DIR", ""},
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"XDG_CURRENT_DESKTOP", "KDE"},
  };
  const std::string cli = userCopy(dir, kBuild + "/cli/korvanta-cli");
  writeFile(dir / "password", server.password + "\n");
  const auto login = runCommand(
      asMember({"/bin/sh", "-c", "'" + cli + "' login demo --password-stdin < '" + (dir / "password").string() + "'"}),
      std::chrono::seconds(60), env);
  ASSERT_TRUE(login.succeeded()) << login.describe() << login.out;
  const auto network = [&] { return sandbox.ns().run("ip addr show; ip route show").output; };
  const std::string before = network();
  const auto connectUntilVerified = [&](const std::string& log) {
    auto connect = std::make_unique<ChildProcess>(asMember({cli, "connect"}), dir / log, env);
    EXPECT_TRUE(eventually([&] { return connect->output().find("隧道已验证") != std::string::npos; }))
        << connect->output() << "\n--- helper\n" << helper.output();
    return connect;
  };

  {
    SCOPED_TRACE("the CLI switches the proxy while connected and puts it back");
    auto connect = connectUntilVerified("connect.log");
    EXPECT_TRUE(eventually([&] { return readFile(kioslaverc).find(kSwitched) != std::string::npos; }))
        << readFile(kioslaverc) << connect->output();
    EXPECT_NE(readFile(kioslaverc).find("something=else"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home / "run" / "system_proxy.backup"));
    connect->sendSignal(SIGINT);
    ASSERT_TRUE(connect->waitForExit(std::chrono::seconds(30)).has_value()) << connect->output();
    EXPECT_NE(connect->output().find("已断开"), std::string::npos) << connect->output();
    EXPECT_EQ(readFile(kioslaverc), kUsersKioslaverc);
    EXPECT_FALSE(std::filesystem::exists(home / "run" / "system_proxy.backup"));
    EXPECT_TRUE(eventually([&] { return network() == before; }, std::chrono::seconds(10))) << network();
  }

  {
    SCOPED_TRACE("a core that dies while connected takes the proxy switch with it");
    auto connect = connectUntilVerified("connect-core-killed.log");
    ASSERT_TRUE(eventually([&] { return readFile(kioslaverc).find(kSwitched) != std::string::npos; }));
    // "[r]" keeps the pattern from matching the shell that runs pkill.
    ASSERT_EQ(NetworkNamespace::runShell("pkill -KILL -f '[r]un -c " + state.string() + "/'").exitCode, 0)
        << helper.output();
    ASSERT_TRUE(connect->waitForExit(std::chrono::seconds(30)).has_value()) << connect->output();
    EXPECT_NE(connect->output().find("连接已结束"), std::string::npos) << connect->output();
    EXPECT_EQ(readFile(kioslaverc), kUsersKioslaverc) << connect->output();
    EXPECT_FALSE(std::filesystem::exists(home / "run" / "system_proxy.backup"));
    EXPECT_TRUE(eventually([&] { return network() == before; }, std::chrono::seconds(10))) << network();
  }

  {
    SCOPED_TRACE("a disconnect puts back the proxy of a killed CLI");
    auto connect = connectUntilVerified("connect-killed-alone.log");
    ASSERT_TRUE(eventually([&] { return readFile(kioslaverc).find(kSwitched) != std::string::npos; }));
    connect->sendSignal(SIGKILL);
    ASSERT_TRUE(connect->waitForExit(std::chrono::seconds(10)).has_value());
    const auto disconnect = runCommand(asMember({cli, "disconnect"}), std::chrono::seconds(30), env);
    EXPECT_TRUE(disconnect.succeeded()) << disconnect.out << disconnect.err;
    EXPECT_EQ(readFile(kioslaverc), kUsersKioslaverc);
    EXPECT_FALSE(std::filesystem::exists(home / "run" / "system_proxy.backup"));
    EXPECT_TRUE(eventually([&] { return network() == before; }, std::chrono::seconds(10))) << network();
  }

  {
    SCOPED_TRACE("the window attaches to a connection a killed CLI left up");
    auto connect = connectUntilVerified("connect-killed.log");
    ASSERT_TRUE(eventually([&] { return readFile(kioslaverc).find(kSwitched) != std::string::npos; }));
    connect->sendSignal(SIGKILL);
    ASSERT_TRUE(connect->waitForExit(std::chrono::seconds(10)).has_value());

    ui_test::XvfbDisplay display;
    ASSERT_TRUE(display.start("1024x700x24")) << "Xvfb did not start";
    const std::string windowProgram = userCopy(dir, kBuild + "/runner/shell/Korvanta");
    ChildProcess window(asMember({windowProgram}), dir / "window.log", env);
    ASSERT_TRUE(eventually([&] {
      return window.output().find("following a connection this app did not start") != std::string::npos;
    }, std::chrono::seconds(60))) << window.output();
    EXPECT_NE(window.output().find("family=xray"), std::string::npos) << window.output();
    // Adopted, not put back: the tunnel the proxy points at is still up.
    EXPECT_NE(readFile(kioslaverc).find(kSwitched), std::string::npos) << readFile(kioslaverc);

    const auto disconnect = runCommand(asMember({cli, "disconnect"}), std::chrono::seconds(30), env);
    EXPECT_TRUE(disconnect.succeeded()) << disconnect.out << disconnect.err;
    EXPECT_TRUE(eventually([&] { return readFile(kioslaverc) == kUsersKioslaverc; }, std::chrono::seconds(20)))
        << readFile(kioslaverc) << "\n--- window\n" << window.output();
    // The window removes the backup just after it has put the settings back.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(home / "run" / "system_proxy.backup"); },
                           std::chrono::seconds(5)));
    EXPECT_TRUE(eventually([&] { return network() == before; }, std::chrono::seconds(10))) << network();
    window.stop();
  }

  EXPECT_EQ(readFile(rootConfig / "kioslaverc"), kRootsKioslaverc);
  EXPECT_TRUE(std::filesystem::exists(state / "system_proxy.backup"))
      << "the helper takes no part in the proxy, not even a leftover";
  helper.sendSignal(SIGTERM);
  EXPECT_TRUE(helper.waitForExit(std::chrono::seconds(10)).has_value()) << helper.output();
}

}  // namespace
}  // namespace korvanta::test
