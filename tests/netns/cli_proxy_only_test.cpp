// korvanta-cli connect in proxy-only mode, run as an unprivileged user with no VPN
// service anywhere: the core (Debian's v2ray behind a wrapper taking Xray's command line)
// serves the local SOCKS/HTTP ports, the desktop proxy points at them, a real node on
// loopback carries the traffic, and SIGINT puts everything back. No device or route
// appears. Everything lives in a namespace of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/integration/support/child_process.h"
#include "tests/integration/support/free_port.h"
#include "tests/integration/support/local_http_server.h"
#include "tests/netns/support/dev_operator.h"
#include "tests/netns/support/host_sandbox.h"

namespace korvanta::test {
namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::runCommand;

const std::string kCli = std::string(KORVANTA_BINARY_DIR) + "/cli/korvanta-cli";
constexpr const char* kUserId = "6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01";
constexpr uid_t kNobody = 65534;
constexpr const char* kUserKioslaverc = "[Proxy Settings]\nProxyType=0\n";

// The core's command line ("run -c FILE -format json") for v2ray, which reads the same
// configuration but for the "quic" sniffing name; statistics queries print nothing.
void writeCoreWrapper(const fs::path& folder, const fs::path& v2ray) {
  const fs::path wrapper = folder / "xray";
  test_support::writeFile(
      wrapper, "#!/bin/sh\n"
               "[ \"$1\" = api ] && exit 0\n"
               "echo $$ >> \"$(dirname \"$0\")/../pids\"\n"
               "exec " + v2ray.string() + " -config stdin: -format json <<EOF\n"
               "$(tr -d '\\n' < \"$3\" | sed 's/,[[:space:]]*\"quic\"//g')\n"
               "EOF\n");
  fs::permissions(wrapper, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

std::string serverConfig(std::uint16_t port) {
  return R"({"log":{"loglevel":"warning"},"inbounds":[{"listen":"127.0.0.1","port":)" + std::to_string(port) +
         R"(,"protocol":"vless","settings":{"clients":[{"id":")" + kUserId +
         R"("}],"decryption":"none"}}],"outbounds":[{"protocol":"freedom"}]})";
}

// One GET of `url` through the HTTP proxy on 127.0.0.1:`proxyPort`; the whole answer.
std::string getThroughHttpProxy(std::uint16_t proxyPort, const std::string& url) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(proxyPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + url + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

std::string firstLine(const fs::path& file) {
  const std::string text = test_support::readFile(file);
  return text.substr(0, text.find('\n'));
}

class CliProxyOnlyNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root and network namespaces";
    v2ray_ = test_support::findOnPath("v2ray");
    if (!v2ray_) GTEST_SKIP() << "needs v2ray on PATH (scripts/setup.sh installs it)";
  }
  std::optional<fs::path> v2ray_;
};

TEST_F(CliProxyOnlyNetns, AnUnprivilegedUserConnectsThroughTheLocalProxyAndLeavesNothingBehind) {
  HostSandbox sandbox;
  const fs::path& dir = sandbox.folder();
  // The user's own corner, and a way in to it.
  fs::permissions(dir, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  const fs::path user = dir / "user";
  fs::create_directories(user / "home");
  test_support::writeFile(user / "kioslaverc", kUserKioslaverc);
  for (const auto& entry : fs::recursive_directory_iterator(user)) ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(user.c_str(), kNobody, kNobody), 0);
  const fs::path cores = dir / "cores";
  fs::create_directories(cores);
  writeCoreWrapper(cores, *v2ray_);
  test_support::writeFile(dir / "pids", "");
  ASSERT_EQ(::chown((dir / "pids").c_str(), kNobody, kNobody), 0);

  // The node: a real v2ray server on loopback, and a page behind it.
  const std::uint16_t nodePort = test_support::reserveLoopbackPorts(1)[0];
  test_support::writeFile(dir / "server.json", serverConfig(nodePort));
  ChildProcess node({v2ray_->string(), "-config", (dir / "server.json").string()}, dir / "node.log");
  ASSERT_EQ(test_support::waitUntilListening({nodePort}, [&] { return node.running(); }, std::chrono::seconds(10)),
            test_support::ListenWait::listening)
      << node.output();
  test_support::LocalHttpServer page("behind the node");
  const std::string pageUrl = "http://127.0.0.1:" + std::to_string(page.port()) + "/";

  DevOperator server(dir, "vless://" + std::string(kUserId) + "@127.0.0.1:" + std::to_string(nodePort) +
                              "?type=tcp&security=none#本地 01\n");
  ASSERT_TRUE(server.ready()) << server.output();

  const test_support::EnvOverrides env = {
      {"HOME", user.string()},
      {"KORVANTA_HOME", (user / "home").string()},
      {"KORVANTA_API_BASE_URL", server.baseUrl},
      {"KORVANTA_HELPER_SOCKET", (dir / "no-helper.sock").string()},
      {"XDG_CONFIG_HOME", user.string()},
      {"XDG_CURRENT_DESKTOP", "KDE"},
  };
  const auto setpriv = test_support::findOnPath("setpriv");
  ASSERT_TRUE(setpriv.has_value()) << "util-linux's setpriv runs the commands as the user";
  const auto asUser = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), {setpriv->string(), "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
  };
  test_support::writeFile(dir / "password", server.password + "\n");
  const auto login = runCommand(asUser({"/bin/sh", "-c", "'" + kCli + "' login demo --password-stdin < '" +
                                                              (dir / "password").string() + "'"}),
                                std::chrono::seconds(60), env);
  ASSERT_TRUE(login.succeeded()) << login.describe() << login.out;
  // v2ray has no geoip list here: nothing goes direct.
  for (const auto& [key, value] : {std::pair{"connect-mode", "proxy"}, std::pair{"bypass-lan", "false"}}) {
    const auto set = runCommand(asUser({kCli, "settings", "set", key, value}), std::chrono::seconds(30), env);
    ASSERT_TRUE(set.succeeded()) << set.describe() << set.out;
  }

  const auto network = [&] {
    return sandbox.ns().run("ip link show; ip addr show | sed \"s/ tentative//\"; ip route show; ip -6 route show").output;
  };
  const std::string before = network();
  ChildProcess connect(asUser({kCli, "connect", "--core-dir", cores.string(), "--probe-url", pageUrl}),
                       dir / "connect.log", env);
  ASSERT_TRUE(eventually([&] { return connect.output().find("经代理访问正常") != std::string::npos; }))
      << connect.output();
  EXPECT_NE(connect.output().find("仅代理模式: SOCKS 127.0.0.1:10808, HTTP 127.0.0.1:10809"), std::string::npos)
      << connect.output();

  // The page, fetched through the local HTTP port, the core and the node.
  const std::string fetched = getThroughHttpProxy(10809, pageUrl);
  EXPECT_NE(fetched.find("200"), std::string::npos) << fetched;
  EXPECT_NE(fetched.find("behind the node"), std::string::npos) << fetched;
  // The desktop points at the local ports; no device, address or route appeared.
  const std::string switched = test_support::readFile(user / "kioslaverc");
  EXPECT_NE(switched.find("socksProxy=socks://127.0.0.1 10808"), std::string::npos) << switched;
  EXPECT_EQ(network(), before);
  const std::string coreStatus = test_support::readFile("/proc/" + firstLine(dir / "pids") + "/status");
  EXPECT_NE(coreStatus.find("\nUid:\t65534\t"), std::string::npos) << "the core runs as the user:\n" << coreStatus;

  connect.sendSignal(SIGINT);
  const auto status = connect.waitForExit(std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value()) << connect.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << connect.output();
  EXPECT_EQ(test_support::readFile(user / "kioslaverc"), kUserKioslaverc);
  EXPECT_FALSE(test_support::acceptsConnections(10808));
  EXPECT_FALSE(test_support::acceptsConnections(10809));
  const std::string pid = firstLine(dir / "pids");
  EXPECT_NE(::kill(std::stoi(pid), 0), 0) << "core " << pid << " still runs";
  EXPECT_FALSE(fs::exists(user / "home" / "run" / "proxy" / "xray_config.json"));
}

}  // namespace
}  // namespace korvanta::test
