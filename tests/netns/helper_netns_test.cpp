// The privileged helper in a namespace of the test's own, serving korvanta-cli run as an
// unprivileged user: a member of the helper's group connects through the stand-in core,
// the connection outlives that client, and another member's disconnect leaves nothing
// behind; a user outside the group is refused and changes nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "app/base/protocols/link_encoding.h"
#include "tests/integration/support/child_process.h"
#include "tests/netns/support/dev_operator.h"
#include "tests/netns/support/host_sandbox.h"
#include "tests/netns/support/openvpn_server.h"
#include "tests/netns/support/tcp_echo_server.h"
#include "tests/support/scoped_env.h"

namespace korvanta::test {
namespace {

using test_support::ChildProcess;
using test_support::runCommand;

const std::string kCli = std::string(KORVANTA_BINARY_DIR) + "/cli/korvanta-cli";
const std::string kHelper = std::string(KORVANTA_BINARY_DIR) + "/runner/korvanta-helper";
constexpr const char* kUser = "65534";       // nobody
constexpr const char* kHelperGroup = "4242";  // a group of the test's own, by number


// `command` as the unprivileged user, in the helper's group or not.
std::vector<std::string> asUser(std::vector<std::string> command, bool inGroup) {
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid", kUser, "--regid", kUser};
  if (inGroup) {
    argv.insert(argv.end(), {"--groups", kHelperGroup});
  } else {
    argv.push_back("--clear-groups");
  }
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

class HelperNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root and network namespaces";
  }

  // The dev operator serving `links`, the helper as root, and the member's own home with
  // its own copy of the CLI, signed in.
  struct Scene {
    std::unique_ptr<DevOperator> server;
    std::filesystem::path socket;
    std::filesystem::path state;
    std::unique_ptr<ChildProcess> helper;
    test_support::EnvOverrides env;
    std::string cli;
  };
  static void setUpScene(HostSandbox& sandbox, const std::string& links, std::vector<std::string> helperOptions,
                         Scene& scene) {
    const auto& dir = sandbox.folder();
    scene.server = std::make_unique<DevOperator>(dir, links);
    ASSERT_TRUE(scene.server->ready()) << scene.server->output();

    scene.socket = dir / "run" / "helper.sock";
    scene.state = dir / "state";
    std::vector<std::string> helper = {kHelper, "--socket", scene.socket.string(), "--group", kHelperGroup,
                                       "--core-dir", sandbox.hostSettings().xrayCoreFolder.string(),
                                       "--state-dir", scene.state.string(), "--resolv-conf",
                                       sandbox.resolvConf().string(), "--probe-host", HostSandbox::kProbeHost};
    helper.insert(helper.end(), helperOptions.begin(), helperOptions.end());
    scene.helper = std::make_unique<ChildProcess>(helper, dir / "helper.log");
    ASSERT_TRUE(eventually([&] { return scene.helper->output().find("serving on") != std::string::npos; }))
        << scene.helper->output();

    // The user's own state, which the user can write.
    const std::filesystem::path home = dir / "home";
    std::filesystem::create_directories(home);
    scene.env = {
        {"KORVANTA_HOME", home.string()},
        {"KORVANTA_API_BASE_URL", scene.server->baseUrl},
        {"KORVANTA_HELPER_SOCKET", scene.socket.string()},
        {"XDG_RUNTIME_DIR", ""},
        {"HOME", home.string()},
    };
    writeFile(dir / "password", scene.server->password + "\n");
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    std::filesystem::permissions(dir, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    // The user runs its own copy: the build folder may lie where it cannot look.
    scene.cli = (dir / "korvanta-cli").string();
    std::filesystem::copy_file(kCli, scene.cli);
    const auto login = runCommand(asUser({"/bin/sh", "-c",
                                          "'" + scene.cli + "' login demo --password-stdin < '" +
                                              (dir / "password").string() + "'"},
                                         true),
                                  std::chrono::seconds(60), scene.env);
    ASSERT_TRUE(login.succeeded()) << login.describe() << login.out;
  }
};

TEST_F(HelperNetns, AMemberConnectsThroughTheHelperAndAnOutsiderIsRefused) {
  HostSandbox sandbox;  // this thread, and the children it starts, live in the namespace
  const auto& dir = sandbox.folder();
  Scene scene;
  ASSERT_NO_FATAL_FAILURE(setUpScene(
      sandbox, "trojan://secret@10.200.0.1:443?security=tls&sni=node.example.test#东京 01\n", {}, scene));
  const std::filesystem::path& socket = scene.socket;
  const std::filesystem::path& state = scene.state;
  ChildProcess& helper = *scene.helper;
  const test_support::EnvOverrides& env = scene.env;
  const std::string& cli = scene.cli;

  const auto network = [&] {
    return sandbox.ns().run("ip addr show | sed \"s/ tentative//\"; ip route show; ip -6 route show").output;
  };
  const std::string before = network();

  // Outside the group: refused before anything changes.
  const auto outsider = runCommand(asUser({cli, "connect"}, false), std::chrono::seconds(30), env);
  EXPECT_FALSE(outsider.succeeded()) << outsider.out;
  EXPECT_NE((outsider.out + outsider.err).find("korvanta 组"), std::string::npos)
      << outsider.out << outsider.err;
  EXPECT_EQ(network(), before);
  EXPECT_FALSE(std::filesystem::exists(state / "xray_config.json"));
  // Its status names the service and what the user lacks, not a service that is down.
  const auto outsiderStatus = runCommand(asUser({cli, "status"}, false), std::chrono::seconds(30), env);
  EXPECT_NE(outsiderStatus.out.find("没有使用权限，请把用户加入 korvanta 组"), std::string::npos)
      << outsiderStatus.out << outsiderStatus.err;
  // Past the socket's own access too: the helper checks who is calling and says no.
  std::filesystem::permissions(socket, std::filesystem::perms::others_read | std::filesystem::perms::others_write,
                               std::filesystem::perm_options::add);
  const auto past = runCommand(asUser({cli, "connect"}, false), std::chrono::seconds(30), env);
  EXPECT_FALSE(past.succeeded()) << past.out;
  EXPECT_NE((past.out + past.err).find("permission denied: user 65534 is not in group 4242"), std::string::npos)
      << past.out << past.err;
  EXPECT_NE(helper.output().find("refused uid 65534"), std::string::npos) << helper.output();
  EXPECT_EQ(network(), before);
  std::filesystem::permissions(socket, std::filesystem::perms::others_read | std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);

  // A member connects; the tunnel is the helper's. --verbose prints the traffic figures.
  ChildProcess connect(asUser({cli, "connect", "--verbose"}, true), dir / "connect.log", env);
  ASSERT_TRUE(eventually([&] {
    const std::string out = connect.output();
    return out.find("隧道已验证") != std::string::npos && out.find("流量:") != std::string::npos;
  })) << connect.output() << "\n--- helper\n" << helper.output();
  EXPECT_NE(readFile(sandbox.resolvConf()), HostSandbox::kOriginalResolvConf);
  EXPECT_TRUE(std::filesystem::exists(state / "xray_config.json"));
  EXPECT_NE(helper.output().find("client uid 65534"), std::string::npos) << helper.output();

  // Another client sees the connection; the tunnel outlives the client that made it.
  const auto status = runCommand(asUser({cli, "status"}, true), std::chrono::seconds(30), env);
  EXPECT_NE(status.out.find("VPN 服务: " + socket.string() + " — 已连接"), std::string::npos)
      << status.out << status.err;
  connect.sendSignal(SIGKILL);
  ASSERT_TRUE(connect.waitForExit(std::chrono::seconds(10)).has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(std::filesystem::exists(state / "xray_config.json")) << helper.output();
  EXPECT_NE(readFile(sandbox.resolvConf()), HostSandbox::kOriginalResolvConf);

  // Any member may end it.
  const auto disconnect = runCommand(asUser({cli, "disconnect"}, true), std::chrono::seconds(30), env);
  EXPECT_TRUE(disconnect.succeeded()) << disconnect.out << disconnect.err;
  EXPECT_TRUE(eventually([&] { return network() == before; }, std::chrono::seconds(10)))
      << network() << "\n--- before\n" << before;
  EXPECT_EQ(readFile(sandbox.resolvConf()), HostSandbox::kOriginalResolvConf);
  EXPECT_FALSE(std::filesystem::exists(state / "xray_config.json"));

  // The helper ends on SIGTERM.
  helper.sendSignal(SIGTERM);
  const auto helperStatus = helper.waitForExit(std::chrono::seconds(10));
  ASSERT_TRUE(helperStatus.has_value()) << helper.output();
  EXPECT_TRUE(WIFEXITED(*helperStatus) && WEXITSTATUS(*helperStatus) == 0) << helper.output();
  EXPECT_FALSE(std::filesystem::exists(socket));
}

// The same through real OpenVPN: a member's connect carries traffic through the tunnel,
// and another member's disconnect leaves the namespace as it was.
TEST_F(HelperNetns, AMemberConnectsThroughRealOpenVpn) {
  if (!OpenVpnServer::available()) GTEST_SKIP() << "needs openvpn and openssl";
  HostSandbox sandbox;
  OpenVpnServer server(sandbox.ns());
  const auto network = [&] {
    return sandbox.ns().run("ip addr show | sed \"s/ tentative//\"; ip route show; ip -6 route show").output;
  };
  const std::string before = network();
  Scene scene;
  ASSERT_NO_FATAL_FAILURE(setUpScene(sandbox, "openvpn://" + app::link_encoding::encodeBase64(server.clientProfile()) + "#ovpn\n",
                                     {"--ping-target", OpenVpnServer::kTunnelAddress}, scene));

  ChildProcess connect(asUser({scene.cli, "connect"}, true), sandbox.folder() / "connect.log", scene.env);
  ASSERT_TRUE(eventually([&] { return connect.output().find("状态: connected") != std::string::npos; }))
      << connect.output() << "\n--- helper\n" << scene.helper->output();
  EXPECT_NE(sandbox.ns().run("ip route get 10.202.0.1").output.find("dev Korvanta"), std::string::npos);
  const TcpEchoServer echo(server.peerNamespace(), OpenVpnServer::kTunnelAddress);
  constexpr std::size_t kTransfer = 256 * 1024;
  EXPECT_EQ(echoTransfer(OpenVpnServer::kTunnelAddress, echo.port(), kTransfer), kTransfer);

  connect.sendSignal(SIGKILL);
  ASSERT_TRUE(connect.waitForExit(std::chrono::seconds(10)).has_value());
  const auto disconnect = runCommand(asUser({scene.cli, "disconnect"}, true), std::chrono::seconds(30), scene.env);
  EXPECT_TRUE(disconnect.succeeded()) << disconnect.out << disconnect.err;
  EXPECT_TRUE(eventually([&] { return network() == before; }, std::chrono::seconds(15)))
      << network() << "\n--- before\n" << before;
  EXPECT_EQ(readFile(sandbox.resolvConf()), HostSandbox::kOriginalResolvConf);
}

}  // namespace
}  // namespace korvanta::test
