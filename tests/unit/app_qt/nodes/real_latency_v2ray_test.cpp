// Real latency through a real core: Debian's v2ray reads the same outbounds as Xray and
// stands in for it (a wrapper named "xray" takes Xray's command line), with v2ray servers
// and the test page on loopback. Good nodes get figures, broken ones failures, and
// afterwards no core runs, no inbound listens and no configuration file is left.
#include <signal.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/base/protocols/link_encoding.h"
#include "app/base/protocols/protocol_parser.h"
#include "app/state/real_latency_probe.h"
#include "tests/integration/support/child_process.h"
#include "tests/integration/support/free_port.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/app_qt/api/await_task.h"
#include "tests/unit/app_qt/nodes/node_fixtures.h"

namespace korvanta::app {
namespace {

namespace ts = korvanta::test_support;
using namespace std::chrono_literals;
using test_support::await;

constexpr const char* kUserId = "3f1c2a4e-8b7d-4e21-9c55-0a6d7e8f9b10";
constexpr const char* kSsMethod = "chacha20-ietf-poly1305";
constexpr const char* kSsPassword = "ss-secret";

std::string hostPort(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

Json serverConfig(uint16_t vlessPort, uint16_t vmessPort, uint16_t ssPort) {
  auto inbound = [](const char* tag, uint16_t port, const char* protocol, Json settings) {
    return Json{{"tag", tag}, {"listen", "127.0.0.1"}, {"port", port},
                {"protocol", protocol}, {"settings", std::move(settings)}};
  };
  return Json{
      {"log", {{"loglevel", "warning"}}},
      {"inbounds",
       {inbound("vless-in", vlessPort, "vless", {{"clients", {{{"id", kUserId}}}}, {"decryption", "none"}}),
        inbound("vmess-in", vmessPort, "vmess", {{"clients", {{{"id", kUserId}, {"alterId", 0}}}}}),
        inbound("ss-in", ssPort, "shadowsocks",
                {{"method", kSsMethod}, {"password", kSsPassword}, {"network", "tcp"}})}},
      {"outbounds", {{{"tag", "direct"}, {"protocol", "freedom"}}}}};
}

// An "xray" that runs v2ray on Xray's command line ("run -c FILE -format json") and notes
// its process id, the file it was given and that file's mode.
void writeCoreWrapper(const std::filesystem::path& folder, const std::filesystem::path& v2ray) {
  const std::filesystem::path wrapper = folder / "xray";
  ts::writeFile(wrapper, "#!/bin/sh\n"
                         "here=$(dirname \"$0\")\n"
                         "echo $$ >> \"$here/pids\"\n"
                         "echo \"$3\" >> \"$here/configs\"\n"
                         "stat -c %a \"$3\" >> \"$here/modes\"\n"
                         "shift\n"
                         "exec " + v2ray.string() + " \"$@\"\n");
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
}

std::vector<std::string> lines(const std::filesystem::path& file) {
  std::vector<std::string> result;
  std::istringstream in(ts::readFile(file));
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

Json outboundOf(const std::string& link) {
  const auto parsed = ProtocolParser::parseSingle(link);
  if (!parsed) throw std::runtime_error("not parsed: " + link);
  return parsed->outbound;
}

TEST(RealLatencyThroughV2ray, GoodNodesGetFiguresBrokenOnesFailAndNothingIsLeftRunning) {
  const auto v2ray = ts::findOnPath("v2ray");
  if (!v2ray) GTEST_SKIP() << "needs v2ray on PATH (scripts/setup.sh installs it)";
  test_support::ensureCoreApplication();

  ts::TempDir dir{"korvanta-real-latency-"};
  const std::vector<uint16_t> serverPorts = ts::reserveLoopbackPorts(4);
  const uint16_t vlessPort = serverPorts[0], vmessPort = serverPorts[1], ssPort = serverPorts[2];
  const uint16_t nothingListens = serverPorts[3];
  ts::writeFile(dir.path() / "server.json", serverConfig(vlessPort, vmessPort, ssPort).dump(2));
  ts::ChildProcess server({v2ray->string(), "-config", (dir.path() / "server.json").string()},
                          dir.path() / "server.log");
  ASSERT_EQ(ts::waitUntilListening({vlessPort, vmessPort, ssPort}, [&] { return server.running(); }, 10s),
            ts::ListenWait::listening)
      << server.output();

  test_support::HoldingServer page(0);     // the "generate 204" page
  test_support::HoldingServer silent(-1);  // a node that takes the connection and never answers
  // A node that hangs up on every connection at once.
  QTcpServer hangingUp;
  QObject::connect(&hangingUp, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = hangingUp.nextPendingConnection()) {
      socket->abort();
      socket->deleteLater();
    }
  });
  ASSERT_TRUE(hangingUp.listen(QHostAddress::LocalHost, 0));
  const std::filesystem::path coreFolder = dir.path() / "core";
  std::filesystem::create_directory(coreFolder);
  writeCoreWrapper(coreFolder, *v2ray);

  const Json vmessBody = {{"v", "2"}, {"ps", "vmess"}, {"add", "127.0.0.1"}, {"port", vmessPort},
                          {"id", kUserId}, {"aid", 0}, {"scy", "auto"}, {"net", "tcp"},
                          {"type", "none"}, {"tls", ""}};
  const std::string vmessBase64 = link_encoding::encodeBase64(vmessBody.dump());
  constexpr int kFigure = 0;
  // The core retries a refused connection for longer than the request may take, so a node
  // where nothing listens may end either way.
  constexpr int kEitherFailure = -100;
  const struct {
    const char* name;
    std::string link;
    int expected;
  } cases[] = {
      {"vless", "vless://" + std::string(kUserId) + "@" + hostPort(vlessPort) + "?type=tcp&security=none#v", 0},
      {"vmess", "vmess://" + vmessBase64, 0},
      {"shadowsocks", "ss://" + link_encoding::encodeBase64Url(std::string(kSsMethod) + ":" + kSsPassword) + "@" + hostPort(ssPort) + "#s", 0},
      {"nothing listening", "vless://" + std::string(kUserId) + "@" + hostPort(nothingListens) + "?type=tcp&security=none#n",
       kEitherFailure},
      {"hangs up", "vless://" + std::string(kUserId) + "@" + hostPort(hangingUp.serverPort()) + "?type=tcp&security=none#h",
       ServerNode::kLatencyFailed},
      // The server drops a wrong password in its own way (closed or held).
      {"wrong password", "ss://" + link_encoding::encodeBase64Url(std::string(kSsMethod) + ":wrong") + "@" + hostPort(ssPort) + "#w",
       kEitherFailure},
      {"silent node", "vless://" + std::string(kUserId) + "@" + hostPort(silent.port()) + "?type=tcp&security=none#q",
       ServerNode::kLatencyTimedOut},
  };
  std::vector<Json> outbounds;
  for (const auto& c : cases) outbounds.push_back(outboundOf(c.link));

  // Three nodes per core: three core starts.
  const RealLatencyLimits limits{.batchSize = 3, .concurrency = 8,
                                 .listenTimeout = 10s, .requestTimeout = 3s, .stopGrace = 2s};
  const QUrl url(QString("http://127.0.0.1:%1/generate_204").arg(page.port()));
  RealLatencyHooks hooks = processRealLatencyHooks(coreFolder / "xray", url, limits);
  std::vector<quint16> inboundPorts;
  hooks.startCore = [start = hooks.startCore, &inboundPorts](Json config, std::vector<quint16> ports) {
    inboundPorts.insert(inboundPorts.end(), ports.begin(), ports.end());
    return start(std::move(config), std::move(ports));
  };
  const std::vector<int> figures = await(measureThroughNodes(outbounds, hooks, limits));

  ASSERT_EQ(figures.size(), outbounds.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (cases[i].expected == kFigure) EXPECT_GE(figures[i], 0);
    else if (cases[i].expected == kEitherFailure) EXPECT_THAT(figures[i], ::testing::AnyOf(ServerNode::kLatencyTimedOut, ServerNode::kLatencyFailed));
    else EXPECT_EQ(figures[i], cases[i].expected);
  }
  EXPECT_EQ(page.answered(), 3) << "each good node fetched the page once";

  // Three cores ran, each on a file only its owner could read; none is left.
  const std::vector<std::string> pids = lines(coreFolder / "pids");
  EXPECT_EQ(pids.size(), 3u);
  for (const std::string& pid : pids) {
    errno = 0;
    EXPECT_EQ(::kill(std::stoi(pid), 0), -1) << "core " << pid << " still runs";
    EXPECT_EQ(errno, ESRCH);
  }
  EXPECT_EQ(lines(coreFolder / "modes"), (std::vector<std::string>{"600", "600", "600"}));
  for (const std::string& config : lines(coreFolder / "configs"))
    EXPECT_FALSE(std::filesystem::exists(config)) << config;
  EXPECT_EQ(inboundPorts.size(), outbounds.size());
  for (quint16 port : inboundPorts) EXPECT_FALSE(ts::acceptsConnections(port)) << port;
}

// A core that does not come up fails its batch and is ended all the same: one that exits
// at once, and one that never listens and ignores the polite signal.
TEST(RealLatencyThroughACore, ACoreThatDoesNotComeUpFailsItsNodesAndIsEnded) {
  test_support::ensureCoreApplication();
  const struct {
    const char* name;
    const char* body;
  } cases[] = {
      {"exits at once", "exit 3\n"},
      {"never listens", "trap '' TERM\nwhile :; do sleep 0.1; done\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ts::TempDir dir{"korvanta-dead-core-"};
    ts::writeFile(dir.path() / "xray", std::string("#!/bin/sh\n"
                                                   "echo $$ >> \"$(dirname \"$0\")/pids\"\n"
                                                   "echo \"$3\" >> \"$(dirname \"$0\")/configs\"\n") +
                                           c.body);
    std::filesystem::permissions(dir.path() / "xray", std::filesystem::perms::owner_all);
    std::vector<ServerNode> nodes(2);
    nodes[0].outbound = outboundOf("vless://" + std::string(kUserId) + "@127.0.0.1:9?type=tcp&security=none#a");
    nodes[1].outbound = outboundOf("trojan://secret@127.0.0.1:9?sni=b.example#b");
    const RealLatencyLimits limits{.listenTimeout = 500ms, .requestTimeout = 1s, .stopGrace = 300ms};
    const std::vector<int> figures =
        await(measureNodesThroughCore(dir.path() / "xray", nodes, "http://127.0.0.1:9/generate_204", limits));
    EXPECT_EQ(figures, std::vector<int>(2, ServerNode::kLatencyFailed));
    const std::vector<std::string> pids = lines(dir.path() / "pids");
    ASSERT_EQ(pids.size(), 1u);
    errno = 0;
    EXPECT_EQ(::kill(std::stoi(pids.front()), 0), -1) << "core still runs";
    EXPECT_EQ(errno, ESRCH);
    for (const std::string& config : lines(dir.path() / "configs"))
      EXPECT_FALSE(std::filesystem::exists(config)) << config;
  }
}

}  // namespace
}  // namespace korvanta::app
