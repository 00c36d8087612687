// korvanta-cli nodes, ping and subscription list with --json: one JSON document on standard
// output, every field a script reads, and none of the secrets the stored records hold (node
// credentials, share links, subscription tokens).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/core/json.h"
#include "app/base/models/subscription.h"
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

// Each credential is a different string, so a hit in the output shows which of them was printed.
constexpr const char* kUuid = "3f1c2a4e-8b7d-4e21-9c55-0a6d7e8f9b10";
constexpr const char* kTrojanPassword = "trojan-pass-7781";
constexpr const char* kShadowsocksPassword = "ss-pass-4410";
constexpr const char* kToken = "tok3n-4f1d";
// This secret sits in the path of an address and kToken in a query parameter, so both places are
// covered by the masking test.
constexpr const char* kPathSecret = "0123456789abcdef0123456789abcdef";
// Milliseconds since the epoch; the last test expects exactly this number back.
constexpr std::int64_t kUpdatedAt = 1765000000000;

// Everything of the stored records that must never be printed.
const std::vector<std::string> kSecrets = {kUuid,   kTrojanPassword, kShadowsocksPassword,
                                           kToken,  kPathSecret,     "vless://",
                                           "trojan://", "ss://"};

class CliJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty folder given as the core's folder, so ping finds no core there and has to fall back
    // to TCP.
    std::filesystem::create_directories(dir_.path() / "no-core");
    // No server is started on this port, which makes its node the unreachable one. The live nodes
    // use the page server's port, since a TCP ping needs nothing but an open port.
    dead_ = ts::reserveLoopbackPorts(1).front();
    const std::string live = std::to_string(page_.port());
    // Three links in one argument, a line break between them, make one subscription with three
    // nodes. The names are percent-encoded, so the tests also see them decoded.
    const std::string links =
        "vless://" + std::string(kUuid) + "@127.0.0.1:" + live + "?type=tcp&security=none#" +
        "%E9%A6%99%E6%B8%AF%20HK%2001\n"  // "香港 HK 01"
        "trojan://" + kTrojanPassword + "@127.0.0.1:" + std::to_string(dead_) +
        "?security=none#Japan%20Tokyo%2002\n"
        "ss://aes-256-gcm:" + kShadowsocksPassword + "@127.0.0.1:" + live + "#Germany%20Frankfurt\n";
    const auto added = cli({"subscription", "add", "--name", "inline", links});
    ASSERT_TRUE(added.succeeded()) << added.describe();

    // Two fetched subscriptions whose addresses carry the account's secret.
    korvanta::app::LocalStorage storage;
    storage.init(home() / "preferences.json");
    // The list is loaded and extended, not replaced, so the inline subscription added through the
    // tool stays first.
    std::vector<korvanta::app::Subscription> subscriptions = storage.loadSubscriptions();
    ASSERT_EQ(subscriptions.size(), 1u);
    korvanta::app::Subscription token;
    token.id = "sub-token";
    token.name = "panel";
    token.url = "https://panel.example/api/v1/client/subscribe?token=" + std::string(kToken) +
                "&flag=clash";
    token.serverCount = 12;
    token.lastUpdate = korvanta::app::fromEpochMs(kUpdatedAt);
    // The copy takes over the remaining fields of token. It gets no nodes and no update time, the
    // case of a subscription that has not been fetched yet.
    korvanta::app::Subscription path = token;
    path.id = "sub-path";
    path.name = "official";
    path.url = "http://127.0.0.1:9/sub/" + std::string(kPathSecret);
    path.serverCount = 0;
    path.lastUpdate.reset();
    subscriptions.push_back(token);
    subscriptions.push_back(path);
    storage.saveSubscriptions(subscriptions);
    // The next reader is another process that sees only the file, so the data must be written out
    // before the test body runs the tool.
    storage.flush();
  }

  // The arguments go to the program as a list with no shell between, so the line breaks in the
  // links and characters like "&" need no quoting. The service address points to a loopback port,
  // so no outside server takes part.
  ts::CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), kCli);
    return ts::runCommand(std::move(args), 60s,
                          {{"KORVANTA_HOME", home().string()},
                           {"KORVANTA_API_BASE_URL", "http://127.0.0.1:9"},
                           {"KORVANTA_CORE_DIR", (dir_.path() / "no-core").string()}});
  }

  // The command's standard output as one JSON document, checked for secrets.
  Json jsonOf(const std::vector<std::string>& args) {
    // Tests fetch their output through here, so each of them checks for secrets as well. The
    // search covers the raw text, before parsing, and so finds a secret in a field the test does
    // not look at.
    const auto result = cli(args);
    EXPECT_TRUE(result.succeeded()) << result.describe();
    for (const std::string& secret : kSecrets)
      EXPECT_EQ(result.out.find(secret), std::string::npos) << secret << " in\n" << result.out;
    // Throws, and so fails the test, on anything but exactly one document.
    return Json::parse(result.out);
  }

  std::filesystem::path home() const { return dir_.path() / "home"; }

  ts::TempDir dir_{"korvanta-cli-json-"};
  ts::LocalHttpServer page_{"ok\n"};
  uint16_t dead_ = 0;
};

// The node of this name in a JSON array; null when absent.
Json byName(const Json& nodes, const std::string& name) {
  // The default "" lets an entry without a name pass by instead of throwing. The result is a copy,
  // and a null for an unknown name fails the callers' is_object checks.
  for (const Json& node : nodes)
    if (node.value("name", "") == name) return node;
  return nullptr;
}

TEST_F(CliJsonTest, NodesGiveWhereEachNodeIsAndNoCredentials) {
  const Json nodes = jsonOf({"nodes", "--json"});
  ASSERT_TRUE(nodes.is_array()) << nodes.dump();
  ASSERT_EQ(nodes.size(), 3u);
  // All three nodes share one address but not one continent, so the continent cannot have come
  // from the address; the names are what differs.
  const struct {
    const char* name;
    const char* protocol;
    uint16_t port;
    const char* continent;
  } cases[] = {
      {"香港 HK 01", "vless", page_.port(), "亚洲"},
      {"Japan Tokyo 02", "trojan", dead_, "亚洲"},
      {"Germany Frankfurt", "shadowsocks", page_.port(), "欧洲"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json node = byName(nodes, c.name);
    ASSERT_TRUE(node.is_object()) << nodes.dump(2);
    EXPECT_TRUE(node.at("id").is_string());
    EXPECT_FALSE(node.at("id").get<std::string>().empty());
    EXPECT_EQ(node.at("protocol"), c.protocol);
    EXPECT_EQ(node.at("address"), "127.0.0.1");
    EXPECT_EQ(node.at("port"), c.port);
    EXPECT_EQ(node.at("continent"), c.continent);
    EXPECT_TRUE(node.at("group").is_string());
    EXPECT_TRUE(node.at("subscriptionId").is_string());
    EXPECT_TRUE(node.at("selected").is_boolean());
    EXPECT_TRUE(node.at("latency").is_null()) << "nothing measured yet";
    EXPECT_EQ(node.at("latencyText"), "-");
    // The secret search in jsonOf looks for known values; this looks for the fields themselves,
    // which must be absent even if their content were harmless.
    EXPECT_FALSE(node.contains("rawUri") || node.contains("outbound") || node.contains("outboundJson"));
  }
  EXPECT_EQ(byName(nodes, "香港 HK 01").at("group"), "香港");
}

TEST_F(CliJsonTest, PingGivesFiguresForLiveNodesAndWordsForTheRest) {
  // The id is made when the node is stored, so it is read from the tool and not written down here.
  const std::string deadId = byName(jsonOf({"nodes", "--json"}), "Japan Tokyo 02").at("id");
  // The second row has no live node: asked for one node by id, the result must hold that node and
  // no other.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> live;  // names with a figure
    std::vector<std::string> dead;  // names measured as unreachable
  } cases[] = {
      {{"ping", "--all", "--mode", "tcp", "--json"}, {"香港 HK 01", "Germany Frankfurt"}, {"Japan Tokyo 02"}},
      {{"ping", "--node", deadId, "--mode", "tcp", "--json"}, {}, {"Japan Tokyo 02"}},
      // No core: real falls back to TCP, and says so on standard error only.
      {{"ping", "--all", "--json"}, {"香港 HK 01", "Germany Frankfurt"}, {"Japan Tokyo 02"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const Json result = jsonOf(c.args);
    ASSERT_TRUE(result.is_object()) << result.dump();
    // The field tells the mode that was used, not the one asked for: the last row gives no mode
    // and still gets "tcp".
    EXPECT_EQ(result.at("mode"), "tcp");
    const Json& nodes = result.at("nodes");
    // The sum of both lists must match, so a node that is in neither list fails here.
    ASSERT_EQ(nodes.size(), c.live.size() + c.dead.size()) << result.dump(2);
    for (const std::string& name : c.live) {
      const Json node = byName(nodes, name);
      ASSERT_TRUE(node.is_object()) << name;
      EXPECT_TRUE(node.at("latency").is_number_integer()) << node.dump();
      EXPECT_GE(node.at("latency").get<int>(), 0);
      // Number and text must agree: a latency of 12 goes with "12 ms".
      EXPECT_EQ(node.at("latencyText"), std::to_string(node.at("latency").get<int>()) + " ms");
    }
    for (const std::string& name : c.dead) {
      const Json node = byName(nodes, name);
      ASSERT_TRUE(node.is_object()) << name;
      EXPECT_TRUE(node.at("latency").is_null()) << node.dump();
      EXPECT_EQ(node.at("latencyText"), "不可达");
    }
    // With a single node the order says nothing, so the check runs only where live nodes are
    // listed too.
    if (!c.live.empty()) {
      EXPECT_EQ(nodes.back().at("name"), "Japan Tokyo 02") << "measured nodes come first";
    }
  }
}

TEST_F(CliJsonTest, SubscriptionListMasksTheAddresses) {
  const Json subscriptions = jsonOf({"subscription", "list", "--json"});
  ASSERT_TRUE(subscriptions.is_array()) << subscriptions.dump();
  ASSERT_EQ(subscriptions.size(), 3u);
  // Three ways of masking: share links disappear as a whole, a token loses its value while the
  // parameters around it stay, and a secret in the path is replaced as the last segment.
  const struct {
    const char* name;
    std::string url;
    int nodeCount;
    bool everUpdated;
  } cases[] = {
      {"inline", "***", 3, true},
      {"panel", "https://panel.example/api/v1/client/subscribe?token=***&flag=clash", 12, true},
      {"official", "http://127.0.0.1:9/sub/***", 0, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // Entries are taken by position, so the order in which the subscriptions were stored is
    // checked as well.
    const Json& s = subscriptions.at(i);
    EXPECT_EQ(s.at("name"), c.name);
    EXPECT_TRUE(s.at("id").is_string());
    EXPECT_EQ(s.at("url"), c.url);
    EXPECT_EQ(s.at("nodeCount"), c.nodeCount);
    // Both sides are booleans: the two updated subscriptions must give an integer, and "official",
    // whose time was reset, must not.
    EXPECT_EQ(s.at("updatedAt").is_number_integer(), c.everUpdated) << s.dump();
    EXPECT_TRUE(s.at("enabled").is_boolean());
  }
  EXPECT_EQ(subscriptions.at(1).at("updatedAt"), kUpdatedAt);
}

}  // namespace
