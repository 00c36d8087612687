// Share links as users paste them, read by ProtocolParser, with the parsed outbound handed
// unchanged to a real v2ray core as its only outbound: each must carry an HTTP request
// through the matching inbound of a v2ray server to a web page on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/base/core/json.h"
#include "app/base/protocols/link_encoding.h"
#include "app/base/protocols/protocol_parser.h"
#include "tests/integration/support/child_process.h"
#include "tests/integration/support/free_port.h"
#include "tests/integration/support/local_http_server.h"
#include "tests/integration/support/test_ca.h"
#include "tests/support/temp_dir.h"

namespace korvanta::app {
namespace {

namespace ts = korvanta::test_support;
using namespace std::chrono_literals;

constexpr std::string_view kUserId = "3f1c2a4e-8b7d-4e21-9c55-0a6d7e8f9b10";
// Space, "@" and "/" must survive the link's percent-encoding (and the split at the last "@").
constexpr std::string_view kTrojanPassword = "tr0jan p@ss/1";
constexpr std::string_view kTrojanPasswordInLink = "tr0jan%20p%40ss%2F1";
constexpr std::string_view kSsMethod = "chacha20-ietf-poly1305";
constexpr std::string_view kSsPassword = "ss-secret:with-colon";
constexpr std::string_view kPageBody = "korvanta page served on loopback\n";

// Server ports, one inbound per scheme.
struct InboundPorts {
  uint16_t vless = 0;
  uint16_t vmess = 0;
  uint16_t trojan = 0;
  uint16_t shadowsocks = 0;
};

// The server names each inbound's user by an email so that its access log tells which
// inbound admitted a request.
Json serverConfig(const InboundPorts& ports, const ts::TestCertificates& certs,
                  const std::filesystem::path& accessLog) {
  auto inbound = [](std::string_view tag, uint16_t port, std::string_view protocol,
                    Json settings) {
    return Json{{"tag", tag},
                {"listen", "127.0.0.1"},
                {"port", port},
                {"protocol", protocol},
                {"settings", std::move(settings)}};
  };
  Json trojan = inbound("trojan-in", ports.trojan, "trojan",
                        {{"clients", {{{"password", kTrojanPassword}, {"email", "trojan@in"}}}}});
  trojan["streamSettings"] = {
      {"network", "tcp"},
      {"security", "tls"},
      {"tlsSettings",
       {{"certificates",
         {{{"certificateFile", certs.serverCert.string()},
           {"keyFile", certs.serverKey.string()}}}}}}};
  return Json{
      {"log", {{"loglevel", "info"}, {"access", accessLog.string()}}},
      {"inbounds",
       {inbound("vless-in", ports.vless, "vless",
                {{"clients", {{{"id", kUserId}, {"email", "vless@in"}}}},
                 {"decryption", "none"}}),
        inbound("vmess-in", ports.vmess, "vmess",
                {{"clients", {{{"id", kUserId}, {"alterId", 0}, {"email", "vmess@in"}}}}}),
        std::move(trojan),
        inbound("ss-in", ports.shadowsocks, "shadowsocks",
                {{"method", kSsMethod},
                 {"password", kSsPassword},
                 {"email", "ss@in"},
                 {"network", "tcp"}})}},
      {"outbounds", {{{"tag", "direct"}, {"protocol", "freedom"}}}}};
}

Json clientConfig(uint16_t socksPort, const Json& outbound) {
  // Failed connections are logged at info level only.
  return Json{{"log", {{"loglevel", "info"}}},
              {"inbounds",
               {{{"tag", "socks-in"},
                 {"listen", "127.0.0.1"},
                 {"port", socksPort},
                 {"protocol", "socks"},
                 {"settings", {{"auth", "noauth"}, {"udp", false}}}}}},
              {"outbounds", Json::array({outbound})}};
}

// Lines of the access log in which the server admitted a connection to `target` for the
// user `email`.
int countAdmissions(const std::string& accessLog, const std::string& target,
                    const std::string& email) {
  int count = 0;
  size_t start = 0;
  while (start < accessLog.size()) {
    size_t end = accessLog.find('\n', start);
    if (end == std::string::npos) end = accessLog.size();
    const std::string_view line(accessLog.data() + start, end - start);
    if (line.find("accepted " + target) != std::string_view::npos &&
        line.find("email: " + email) != std::string_view::npos)
      ++count;
    start = end + 1;
  }
  return count;
}

// Everything the cases share, started once: the web page, the certificates and the server.
// Members are destroyed in reverse order: the server first, the folder last.
struct Peers {
  ts::TempDir dir{"korvanta-v2ray-"};
  std::filesystem::path v2ray;
  std::filesystem::path curl;
  ts::LocalHttpServer web{std::string(kPageBody)};
  ts::TestCertificates certs;
  InboundPorts ports;
  std::filesystem::path accessLog;
  std::unique_ptr<ts::ChildProcess> server;
};

struct LinkCase {
  const char* name;
  VpnProtocol protocol;
  const char* serverUser;  // the inbound user that must admit the request
  std::string (*link)(const InboundPorts&);
};

// Test names and failure messages show the case by name.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

std::string hostPort(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

const LinkCase kCases[] = {
    {"vless", VpnProtocol::vless, "vless@in",
     [](const InboundPorts& p) {
       return "vless://" + std::string(kUserId) + "@" + hostPort(p.vless) +
              "?type=tcp&security=none#VLESS%20local";
     }},
    // A v2rayN-style body with numeric port and aid; "type" is the header type, "scy" the cipher.
    {"vmess", VpnProtocol::vmess, "vmess@in",
     [](const InboundPorts& p) {
       const Json body = {{"v", "2"},    {"ps", "VMess local"}, {"add", "127.0.0.1"},
                          {"port", p.vmess}, {"id", kUserId},   {"aid", 0},
                          {"scy", "auto"}, {"net", "tcp"},      {"type", "none"},
                          {"host", ""},  {"path", ""},          {"tls", ""}};
       return "vmess://" + link_encoding::encodeBase64(body.dump());
     }},
    // Without sni the address becomes the server name, checked against the IP SAN.
    {"trojan_address_as_server_name", VpnProtocol::trojan, "trojan@in",
     [](const InboundPorts& p) {
       return "trojan://" + std::string(kTrojanPasswordInLink) + "@" + hostPort(p.trojan) +
              "#Trojan%20local";
     }},
    {"trojan_sni", VpnProtocol::trojan, "trojan@in",
     [](const InboundPorts& p) {
       return "trojan://" + std::string(kTrojanPasswordInLink) + "@" + hostPort(p.trojan) +
              "?sni=localhost#Trojan%20sni";
     }},
    {"shadowsocks_sip002", VpnProtocol::shadowsocks, "ss@in",
     [](const InboundPorts& p) {
       return "ss://" +
              link_encoding::encodeBase64Url(std::string(kSsMethod) + ":" + std::string(kSsPassword)) +
              "@" + hostPort(p.shadowsocks) + "#SS%20local";
     }},
    {"shadowsocks_whole_link_base64", VpnProtocol::shadowsocks, "ss@in",
     [](const InboundPorts& p) {
       return "ss://" +
              link_encoding::encodeBase64(std::string(kSsMethod) + ":" + std::string(kSsPassword) +
                                          "@" + hostPort(p.shadowsocks)) +
              "#SS%20legacy";
     }},
};

class V2rayOutboundTest : public ::testing::TestWithParam<LinkCase> {
 public:
  static void SetUpTestSuite() {
    const auto v2ray = ts::findOnPath("v2ray");
    const auto openssl = ts::findOnPath("openssl");
    const auto curl = ts::findOnPath("curl");
    if (!v2ray || !openssl || !curl) {
      skipReason_ = std::string("needs v2ray, openssl and curl on PATH (scripts/setup.sh "
                                "installs them); missing:") +
                    (v2ray ? "" : " v2ray") + (openssl ? "" : " openssl") + (curl ? "" : " curl");
      return;
    }
    try {
      peers_ = startPeers(*v2ray, *openssl, *curl);
    } catch (const std::exception& e) {
      peers_.reset();
      setupError_ = e.what();
    }
  }
  static void TearDownTestSuite() { peers_.reset(); }

 protected:
  void SetUp() override {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    ASSERT_TRUE(setupError_.empty()) << "test peers did not start: " << setupError_;
  }

  static std::unique_ptr<Peers> peers_;

 private:
  static std::unique_ptr<Peers> startPeers(const std::filesystem::path& v2ray,
                                           const std::filesystem::path& openssl,
                                           const std::filesystem::path& curl) {
    auto peers = std::make_unique<Peers>();
    peers->v2ray = v2ray;
    peers->curl = curl;
    const auto& dir = peers->dir.path();
    peers->certs = ts::makeTestCertificates(dir, openssl);
    const std::vector<uint16_t> ports = ts::reserveLoopbackPorts(4);
    peers->ports = {ports[0], ports[1], ports[2], ports[3]};
    peers->accessLog = dir / "server-access.log";
    const auto config = dir / "server.json";
    ts::writeFile(config, serverConfig(peers->ports, peers->certs, peers->accessLog).dump(2));
    peers->server = std::make_unique<ts::ChildProcess>(
        std::vector<std::string>{v2ray.string(), "-config", config.string()},
        dir / "server.log");
    const auto wait = ts::waitUntilListening(
        ports, [&] { return peers->server->running(); }, 10s);
    if (wait != ts::ListenWait::listening)
      throw std::runtime_error(
          std::string(wait == ts::ListenWait::ownerExited ? "v2ray server "
                                                          : "v2ray server not listening "
                                                            "after 10 s, ") +
          peers->server->exitDescription() + "\n" + peers->server->output());
    return peers;
  }

  static inline std::string skipReason_;
  static inline std::string setupError_;
};

std::unique_ptr<Peers> V2rayOutboundTest::peers_;

TEST_P(V2rayOutboundTest, ParsedOutboundCarriesTrafficThroughServer) {
  const LinkCase& c = GetParam();
  const Peers& peers = *peers_;
  const std::string link = c.link(peers.ports);
  SCOPED_TRACE("link: " + link);

  std::optional<ParsedServer> parsed;
  ASSERT_NO_THROW(parsed = ProtocolParser::parseSingle(link));
  ASSERT_TRUE(parsed.has_value()) << "no known scheme";
  ASSERT_EQ(parsed->protocol, c.protocol);

  const uint16_t socksPort = ts::reserveLoopbackPorts(1).front();
  const auto& dir = peers.dir.path();
  const auto configFile = dir / (std::string(c.name) + "-client.json");
  const std::string config = clientConfig(socksPort, parsed->outbound).dump(2);
  ts::writeFile(configFile, config);

  // Go reads its trusted roots from SSL_CERT_FILE; the outbound itself is left as parsed.
  ts::ChildProcess client({peers.v2ray.string(), "-config", configFile.string()},
                          dir / (std::string(c.name) + "-client.log"),
                          {{"SSL_CERT_FILE", peers.certs.caCert.string()}});
  const auto wait = ts::waitUntilListening({socksPort}, [&] { return client.running(); }, 10s);
  ASSERT_TRUE(wait == ts::ListenWait::listening)
      << (wait == ts::ListenWait::ownerExited ? "v2ray refused the client configuration, "
                                              : "client socks port not open after 10 s, ")
      << client.exitDescription() << "\n"
      << client.output() << "\nconfiguration:\n"
      << config;

  const std::string target = "tcp:" + hostPort(peers.web.port());
  const int admittedBefore = countAdmissions(ts::readFile(peers.accessLog), target, c.serverUser);

  // --noproxy "" keeps a no_proxy variable of the environment from sending curl around v2ray.
  const ts::CommandResult fetch = ts::runCommand(
      {peers.curl.string(), "--silent", "--show-error", "--noproxy", "", "--max-time", "10",
       "--socks5-hostname", hostPort(socksPort), peers.web.url()},
      20s);
  ASSERT_TRUE(fetch.succeeded()) << "fetch through the socks port failed: " << fetch.describe()
                                 << "\nclient log:\n"
                                 << client.output() << "\nserver log:\n"
                                 << peers.server->output() << "\nconfiguration:\n"
                                 << config;
  EXPECT_EQ(fetch.out, kPageBody);

  // The server's access log names the inbound user that admitted the connection, so a new
  // entry for this scheme's user shows the request crossed the server's matching inbound.
  // The log is written asynchronously: wait for it, within a bound.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  int admittedAfter = admittedBefore;
  while (admittedAfter == admittedBefore && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    admittedAfter = countAdmissions(ts::readFile(peers.accessLog), target, c.serverUser);
  }
  EXPECT_EQ(admittedAfter, admittedBefore + 1)
      << "server access log:\n" << ts::readFile(peers.accessLog);
}

INSTANTIATE_TEST_SUITE_P(Schemes, V2rayOutboundTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvanta::app
