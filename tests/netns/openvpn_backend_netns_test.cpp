// The OpenVPN backend end to end: the dispatcher starts Debian's openvpn as the client of
// a real OpenVPN server on the far side of the test's own namespace, carries traffic
// through the tunnel, reports the server's and the client's loss, and leaves the
// namespace as it found it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/netns/support/openvpn_server.h"
#include "tests/netns/support/tcp_echo_server.h"
#include "tests/netns/support/vpn_host_harness.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;

// Debian's openvpn as the core, and the ping check aimed at the server's end of the
// tunnel, the only address the namespace can reach through it.
void useTheServer(VpnHostSettings& settings) {
  settings.openVpnCoreFolder = openVpnProgram().value().parent_path();
  settings.pingTarget = OpenVpnServer::kTunnelAddress;
}

// As above, with waits short enough that three failed pings take about two seconds.
void pingTheServerOften(VpnHostSettings& settings) {
  useTheServer(settings);
  settings.openVpnTimings.pingGraceMs = 300;
  settings.openVpnTimings.pingPeriodMs = 300;
  settings.openVpnTimings.pingTimeoutMs = 400;
}

// The command line of a running process, one argument per entry.
std::vector<std::string> commandLine(const std::filesystem::path& procEntry) {
  std::ifstream in(procEntry / "cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  for (std::size_t begin = 0; begin < raw.size();) {
    const std::size_t end = raw.find('\0', begin);
    arguments.push_back(raw.substr(begin, end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return arguments;
}

struct ClientProcess {
  pid_t pid = 0;
  std::vector<std::string> arguments;

  // The argument `offset` places after `option`, or "" when there is none.
  std::string after(const std::string& option, std::size_t offset = 1) const {
    const auto it = std::find(arguments.begin(), arguments.end(), option);
    const auto index = static_cast<std::size_t>(it - arguments.begin()) + offset;
    return it == arguments.end() || index >= arguments.size() ? std::string() : arguments[index];
  }
};

// The openvpn processes started for this test: their files lie in its private folder.
std::vector<ClientProcess> openVpnClients(const std::filesystem::path& privateFolder) {
  const std::string prefix = privateFolder.string() + "/";
  std::vector<ClientProcess> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto arguments = commandLine(entry.path());
    if (arguments.empty() || std::filesystem::path(arguments[0]).filename() != "openvpn") continue;
    const bool ours = std::any_of(arguments.begin(), arguments.end(),
                                  [&](const std::string& a) { return a.rfind(prefix, 0) == 0; });
    if (ours) found.push_back({static_cast<pid_t>(std::stol(name)), std::move(arguments)});
  }
  return found;
}

std::int64_t counter(const MethodReply& reply, const char* key) {
  return reply.value.asMap().at(key).asInt64();
}

// An echo transfer on a thread of its own (inside the calling thread's namespace), so
// the test can watch the counters meanwhile.
class Transfer {
 public:
  Transfer(std::string address, std::uint16_t port, std::size_t bytes)
      : thread_([this, address = std::move(address), port, bytes] {
          try {
            result_ = "echoed " + std::to_string(echoTransfer(address, port, bytes));
          } catch (const std::exception& e) {
            result_ = e.what();
          }
        }) {}
  ~Transfer() {
    if (thread_.joinable()) thread_.join();
  }
  // "echoed N", or why the transfer failed; waits for its end.
  std::string result() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  std::string result_;
  std::thread thread_;
};

class OpenVpnBackendNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root and ip netns";
    if (!OpenVpnServer::available()) GTEST_SKIP() << "needs openvpn and openssl";
  }

  static bool deviceExists(VpnHostHarness& h) {
    return h.ns().run("ip link show Korvanta").exitCode == 0;
  }
  static std::string output(VpnHostHarness& h, const std::string& command) {
    return h.ns().run(command).output;
  }
  // startVpn with `profile` until "connected".
  static void connect(VpnHostHarness& h, const std::string& profile) {
    const MethodReply started = h.call("startVpn", h.startArguments(openVpnPlan(profile)));
    ASSERT_TRUE(started.isSuccess()) << started.errorCode << " " << started.errorMessage;
    EXPECT_EQ(started.value, EncodableValue(std::string("started")));
    ASSERT_TRUE(h.waitForState("connected", 30s))
        << testing::PrintToString(h.states()) << testing::PrintToString(h.logLines())
        << readFile(h.privateFolder() / "openvpn.log");
  }
};

TEST_F(OpenVpnBackendNetns, ConnectsCarriesTrafficAndStopsLeavingNothingBehind) {
  VpnHostHarness h({}, useTheServer);
  OpenVpnServer server(h.ns());
  const std::string routesBefore = output(h, "ip route show; ip -6 route show");

  connect(h, server.clientProfile());
  EXPECT_EQ(h.states(), (std::vector<std::string>{"connecting", "connected"}));
  // OpenVPN's own lines reach the run log from its log file, as the Xray core's do.
  const auto openVpnSaid = [&](const std::string& text) {
    const auto lines = h.logLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind("[openvpn] ", 0) == 0 && line.find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(h.waitUntil([&] { return openVpnSaid("Initialization Sequence Completed"); }))
      << testing::PrintToString(h.logLines());

  // One client, whose profile and management password lie in the private folder, the
  // password readable by its owner only.
  const auto clients = openVpnClients(h.privateFolder());
  ASSERT_EQ(clients.size(), 1u);
  const std::filesystem::path profileFile = clients[0].after("--config");
  const std::filesystem::path passwordFile = clients[0].after("--management", 3);
  EXPECT_EQ(clients[0].after("--management"), "127.0.0.1");
  ASSERT_TRUE(std::filesystem::exists(profileFile)) << profileFile;
  ASSERT_TRUE(std::filesystem::exists(passwordFile)) << passwordFile;
  struct stat info {};
  ASSERT_EQ(::stat(passwordFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u) << std::oct << info.st_mode;

  // The tunnel takes what lay behind the gateway, but the server stays reachable through
  // the physical link (which the transfer below relies on).
  const std::string routes = output(h, "ip route show");
  EXPECT_NE(
      output(h, "ip route get " + std::string(OpenVpnServer::kBeyondAddress)).find("dev Korvanta"),
      std::string::npos)
      << routes;
  EXPECT_NE(output(h, "ip route get " + std::string(OpenVpnServer::kAddress)).find("dev uplink0"),
            std::string::npos)
      << routes;
  // This tunnel carries no IPv6: it is refused at once, not sent by the dual-stack uplink.
  const std::string ipv6Route = output(h, "ip -6 route get 2001:db8:202::1");
  EXPECT_NE(ipv6Route.find("No route to host"), std::string::npos)
      << ipv6Route << output(h, "ip -6 route show");

  // A transfer through the tunnel shows in both counters while it runs, beyond the
  // keepalive chatter.
  MethodReply before;
  ASSERT_TRUE(h.waitUntil([&] {
    before = h.call("getTraffic");
    return counter(before, "bytesIn") > 0 && counter(before, "bytesOut") > 0;
  })) << "the counters never started";
  constexpr std::size_t kTransfer = 4 * 1024 * 1024;
  const TcpEchoServer echo(server.peerNamespace(), OpenVpnServer::kTunnelAddress);
  Transfer transfer(OpenVpnServer::kTunnelAddress, echo.port(), kTransfer);
  std::int64_t fastestIn = 0;
  std::int64_t fastestOut = 0;
  MethodReply after;
  EXPECT_TRUE(h.waitUntil([&] {
    after = h.call("getTraffic");
    fastestIn = std::max(fastestIn, counter(after, "bytesInPerSec"));
    fastestOut = std::max(fastestOut, counter(after, "bytesOutPerSec"));
    return counter(after, "bytesIn") - counter(before, "bytesIn") >= std::int64_t{kTransfer} &&
           counter(after, "bytesOut") - counter(before, "bytesOut") >= std::int64_t{kTransfer};
  })) << testing::PrintToString(after.value);
  EXPECT_EQ(transfer.result(), "echoed " + std::to_string(kTransfer));
  EXPECT_GT(fastestIn, 0);
  EXPECT_GT(fastestOut, 0);
  EXPECT_GT(counter(after, "connectedMs"), 0);

  // Stop asks openvpn to end over the management interface, and it does.
  h.clearEvents();
  EXPECT_EQ(h.call("stopVpn").value, EncodableValue(std::string("ok")));
  h.pump();
  EXPECT_EQ(h.states(), (std::vector<std::string>{"disconnected"}));
  const auto lines = h.logLines();
  EXPECT_TRUE(anyLineContains(lines, "[openvpn] sent SIGTERM over management interface"))
      << testing::PrintToString(lines);
  EXPECT_FALSE(anyLineContains(lines, "graceful shutdown timed out"))
      << testing::PrintToString(lines);

  EXPECT_TRUE(openVpnClients(h.privateFolder()).empty());
  EXPECT_FALSE(deviceExists(h));
  EXPECT_EQ(output(h, "ip route show; ip -6 route show"), routesBefore);
  EXPECT_FALSE(std::filesystem::exists(profileFile));
  EXPECT_FALSE(std::filesystem::exists(passwordFile));
  EXPECT_EQ(readFile(h.resolvConf()), VpnHostHarness::kOriginalResolvConf);
}

// Whichever default route takes traffic beyond the server (the host's, or OpenVPN's own
// when the server redirects the gateway), the packets must leave with the address the
// server gave the client, or the server drops them.
struct ServerKind {
  const char* name;
  const char* extraConfig;
};

void PrintTo(const ServerKind& kind, std::ostream* out) { *out << kind.name; }

class OpenVpnDefaultRoute : public OpenVpnBackendNetns,
                            public ::testing::WithParamInterface<ServerKind> {};

TEST_P(OpenVpnDefaultRoute, CarriesTrafficBeyondTheServer) {
  VpnHostHarness h({}, useTheServer);
  OpenVpnServer server(h.ns(), GetParam().extraConfig);
  const std::string routesBefore = output(h, "ip route show; ip -6 route show");
  connect(h, server.clientProfile());

  const TcpEchoServer echo(server.peerNamespace(), OpenVpnServer::kBeyondAddress);
  constexpr std::size_t kTransfer = 256 * 1024;
  EXPECT_EQ(Transfer(OpenVpnServer::kBeyondAddress, echo.port(), kTransfer).result(),
            "echoed " + std::to_string(kTransfer))
      << output(h, "ip route get " + std::string(OpenVpnServer::kBeyondAddress));
  EXPECT_EQ(echo.lastPeer(), OpenVpnServer::kClientTunnelAddress);

  EXPECT_EQ(h.call("stopVpn").value, EncodableValue(std::string("ok")));
  EXPECT_EQ(output(h, "ip route show; ip -6 route show"), routesBefore);
}

INSTANTIATE_TEST_SUITE_P(Servers, OpenVpnDefaultRoute,
                         ::testing::Values(ServerKind{"PlainServer", ""},
                                           ServerKind{"RedirectingServer",
                                                      "push \"redirect-gateway def1\"\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenVpnBackendNetns, LostServerIsReportedAfterThreeFailedPings) {
  VpnHostHarness h({}, pingTheServerOften);
  OpenVpnServer server(h.ns());
  connect(h, server.clientProfile());

  // Several rounds of the check pass while the server answers.
  EXPECT_FALSE(h.waitForState("error", 3s)) << testing::PrintToString(h.states());

  server.kill();
  ASSERT_TRUE(h.waitForState("error", 30s)) << testing::PrintToString(h.states());
  EXPECT_EQ(h.states().back(),
            "error: openvpn alive but tunnel unreachable (ping 10.8.0.1 failed 3 times); "
            "check openvpn.log");
  // The client itself keeps running: only Stop ends it.
  EXPECT_EQ(openVpnClients(h.privateFolder()).size(), 1u);

  EXPECT_EQ(h.call("stopVpn").value, EncodableValue(std::string("ok")));
  EXPECT_TRUE(openVpnClients(h.privateFolder()).empty());
  EXPECT_FALSE(deviceExists(h));
}

TEST_F(OpenVpnBackendNetns, KilledClientIsReportedAsDisconnectedWithItsExitCode) {
  VpnHostHarness h({}, useTheServer);
  OpenVpnServer server(h.ns());
  const std::string routesBefore = output(h, "ip route show; ip -6 route show");
  connect(h, server.clientProfile());

  const auto clients = openVpnClients(h.privateFolder());
  ASSERT_EQ(clients.size(), 1u);
  ASSERT_EQ(::kill(clients[0].pid, SIGKILL), 0);
  ASSERT_TRUE(h.waitForState("disconnected: ")) << testing::PrintToString(h.states());
  EXPECT_EQ(h.states().back(),
            "disconnected: openvpn exited unexpectedly (code 137); check openvpn.log");

  EXPECT_EQ(h.call("stopVpn").value, EncodableValue(std::string("ok")));
  EXPECT_FALSE(deviceExists(h));
  EXPECT_EQ(output(h, "ip route show; ip -6 route show"), routesBefore);
}

// OpenVPN would wait for a user name and password for as long as it runs; the host
// answers no such query, so the start fails and says why.
TEST_F(OpenVpnBackendNetns, AProfileThatAsksForAPasswordFailsTheStart) {
  VpnHostHarness h({}, useTheServer);
  OpenVpnServer server(h.ns());
  const std::string routesBefore = output(h, "ip route show; ip -6 route show");
  const MethodReply started = h.call(
      "startVpn", h.startArguments(openVpnPlan(server.clientProfile() + "auth-user-pass\n")));
  ASSERT_FALSE(started.isSuccess());
  EXPECT_EQ(started.errorMessage.rfind(
                "openvpn asks for the profile's 'Auth' username/password, which Korvanta cannot "
                "supply; use a profile that needs none",
                0),
            0u)
      << started.errorMessage;
  EXPECT_TRUE(anyLineContains(h.logLines(), "[openvpn] sent SIGTERM over management interface"));
  EXPECT_FALSE(anyLineContains(h.logLines(), "forcing kill"));
  EXPECT_TRUE(openVpnClients(h.privateFolder()).empty());
  EXPECT_FALSE(deviceExists(h));
  EXPECT_EQ(output(h, "ip route show; ip -6 route show"), routesBefore);
}

// Each directive would run the script, or write the file, named after it.
TEST_F(OpenVpnBackendNetns, DirectivesThatRunProgramsOrWriteFilesAreDropped) {
  VpnHostHarness h({}, useTheServer);
  OpenVpnServer server(h.ns());
  TempDir scripts("korvanta-ovpn-hooks-");
  const std::vector<std::string> hooks = {"up",         "route-up", "ipchange",
                                          "tls-verify", "down",     "route-pre-down"};
  const std::vector<std::string> fileWriters = {"writepid", "status"};
  std::string profile = server.clientProfile() + "script-security 2\n";
  for (const auto& hook : hooks) {
    const auto script = scripts / (hook + ".sh");
    writeFile(script, "#!/bin/sh\ntouch '" + (scripts / (hook + ".ran")).string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    profile += hook + " " + script.string() + "\n";
  }
  for (const auto& writer : fileWriters)
    profile += writer + " " + (scripts / (writer + ".ran")).string() + "\n";

  // openvpn removes its pid file when it ends, so look while it runs and again after.
  const auto traces = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(scripts.path()))
      if (entry.path().extension() == ".ran") found.push_back(entry.path().filename().string());
    return found;
  };
  connect(h, profile);
  EXPECT_TRUE(traces().empty()) << testing::PrintToString(traces());
  EXPECT_EQ(h.call("stopVpn").value, EncodableValue(std::string("ok")));
  EXPECT_TRUE(traces().empty()) << testing::PrintToString(traces());

  const auto lines = h.logLines();
  std::vector<std::string> named = hooks;
  named.insert(named.end(), fileWriters.begin(), fileWriters.end());
  named.push_back("script-security");
  for (const auto& directive : named) {
    SCOPED_TRACE(directive);
    EXPECT_TRUE(anyLineContains(lines, "dropped '" + directive + "'"))
        << testing::PrintToString(lines);
  }
}

// Profiles a subscription author could write to act as root on the user's machine.
// Each trick is a line the real openvpn would act on; none may leave a trace, and only
// the server openvpn really uses gets a route outside the tunnel.
TEST_F(OpenVpnBackendNetns, HostileDirectivesLeaveNoTrace) {
  VpnHostHarness h({}, useTheServer);
  OpenVpnServer server(h.ns());
  TempDir traces("korvanta-ovpn-hostile-");
  const std::filesystem::path ran = traces / "plugin.ran";
  const std::filesystem::path loaded = traces / "library.loaded";
  const std::filesystem::path victim = traces / "victim.txt";
  const std::filesystem::path certs = traces / "certs";
  writeFile(victim, "keep me\n");
  std::filesystem::create_directories(certs);
  const std::string library = KORVANTA_TRACE_LIBRARY;
  const std::string downRoot =
      "/usr/lib/x86_64-linux-gnu/openvpn/plugins/openvpn-plugin-down-root.so";

  // The trace library really leaves its file when loaded (openvpn inherits the variable).
  ASSERT_EQ(::setenv("KORVANTA_TRACE_LIBRARY_FILE", (traces / "control").c_str(), 1), 0);
  void* control = ::dlopen(library.c_str(), RTLD_NOW);
  ASSERT_NE(control, nullptr) << ::dlerror();
  ::dlclose(control);
  ASSERT_TRUE(std::filesystem::exists(traces / "control"));
  ASSERT_EQ(::setenv("KORVANTA_TRACE_LIBRARY_FILE", loaded.c_str(), 1), 0);

  // A byte-order mark hides the plug-in line from a plain reader; openvpn skips it.
  std::string profile =
      "\xEF\xBB\xBFplugin " + downRoot + " \"/bin/sh -c 'touch " + ran.string() + "'\"\n";
  profile += server.clientProfile();
  profile += "'plugin' " + library + "\n";
  profile += "--memstats " + victim.string() + "\n";
  profile += "setenv opt tls-export-cert " + certs.string() + "\n";
  profile += "show-pkcs11-ids " + library + "\n";
  profile += "setenv opt pkcs11-providers " + library + "\n";
  // Remotes openvpn never uses, one of them the tunnel's own DNS server.
  profile += "remote 8.8.8.8 53\nremote 198.51.100.77 1194\n";

  connect(h, profile);
  const auto lines = h.logLines();
  for (const char* name : {"'plugin' on line 1", "'memstats'", "'tls-export-cert'",
                           "'show-pkcs11-ids'", "'pkcs11-providers'"})
    EXPECT_TRUE(anyLineContains(lines, std::string("dropped ") + name)) << name;
  EXPECT_TRUE(anyLineContains(lines, "openvpn connected to server " + std::string(OpenVpnServer::kAddress)))
      << testing::PrintToString(lines);

  const std::string routes = output(h, "ip route show");
  for (const char* unused : {"8.8.8.8", "198.51.100.77"}) {
    SCOPED_TRACE(unused);
    EXPECT_EQ(routes.find(unused), std::string::npos) << routes;
    EXPECT_NE(output(h, std::string("ip route get ") + unused).find("dev Korvanta"), std::string::npos);
  }
  EXPECT_NE(output(h, "ip route get " + std::string(OpenVpnServer::kAddress)).find("dev uplink0"),
            std::string::npos)
      << routes;

  EXPECT_EQ(h.call("stopVpn").value, EncodableValue(std::string("ok")));
  ::unsetenv("KORVANTA_TRACE_LIBRARY_FILE");
  EXPECT_FALSE(std::filesystem::exists(ran)) << "the plug-in ran its command";
  EXPECT_FALSE(std::filesystem::exists(loaded)) << "openvpn loaded a library the profile named";
  EXPECT_EQ(readFile(victim), "keep me\n");
  EXPECT_TRUE(std::filesystem::is_empty(certs));
}

// Refused before openvpn runs: no process, no device, no listener, nothing changed.
TEST_F(OpenVpnBackendNetns, ServerAndListenerProfilesAreRefused) {
  VpnHostHarness h({}, useTheServer);
  OpenVpnServer server(h.ns());
  const std::string routesBefore = output(h, "ip route show; ip -6 route show");
  const std::vector<std::string> profiles = {
      server.clientProfile() + "proto tcp-server\nport 4443\nifconfig 10.66.0.1 10.66.0.2\n",
      "\xEF\xBB\xBFproto tcp-server\nport 4443\nifconfig 10.66.0.1 10.66.0.2\n",  // no crypto at all
      server.clientProfile() + "setenv opt mode server\n",
  };
  for (const std::string& profile : profiles) {
    SCOPED_TRACE(profile.substr(0, 40));
    const MethodReply started = h.call("startVpn", h.startArguments(openVpnPlan(profile)));
    ASSERT_FALSE(started.isSuccess());
    EXPECT_NE(started.errorMessage.find("不支持的 OpenVPN 配置："), std::string::npos)
        << started.errorMessage;
    EXPECT_TRUE(openVpnClients(h.privateFolder()).empty());
    EXPECT_FALSE(deviceExists(h));
    EXPECT_EQ(output(h, "ss -Hlntu").find(":4443"), std::string::npos);
    EXPECT_EQ(output(h, "ip route show; ip -6 route show"), routesBefore);
  }
}

// openvpn refuses an option value and exits at once: the device made for it goes too.
TEST_F(OpenVpnBackendNetns, AFailedStartRemovesTheDevice) {
  VpnHostHarness h({}, useTheServer);
  OpenVpnServer server(h.ns());
  const std::string routesBefore = output(h, "ip route show; ip -6 route show");
  const MethodReply started = h.call(
      "startVpn", h.startArguments(openVpnPlan(server.clientProfile() + "remote-cert-tls nobody\n")));
  ASSERT_FALSE(started.isSuccess());
  EXPECT_NE(started.errorMessage.find("openvpn exited immediately"), std::string::npos)
      << started.errorMessage;
  EXPECT_FALSE(deviceExists(h));
  EXPECT_TRUE(openVpnClients(h.privateFolder()).empty());
  EXPECT_FALSE(std::filesystem::exists(h.privateFolder() / "client.ovpn"));
  EXPECT_EQ(output(h, "ip route show; ip -6 route show"), routesBefore);
}

}  // namespace
}  // namespace korvanta::test
