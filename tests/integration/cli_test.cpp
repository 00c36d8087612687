// korvanta-cli end to end: the built binary on real files, its output and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/json.h"
#include "app/vpn/protocols/link_encoding.h"
#include "tests/integration/support/child_process.h"
#include "tests/integration/support/temp_dir.h"

namespace {

using korvanta::app::Json;
using korvanta::test_support::CommandResult;
using korvanta::test_support::runCommand;

const std::string kCli = std::string(KORVANTA_BINARY_DIR) + "/cli/korvanta-cli";
const std::string kMixed =
    std::string(KORVANTA_TEST_DATA_DIR) + "/integration/fixtures/mixed_subscription.txt";

int exitCode(const CommandResult& r) {
  return WIFEXITED(r.waitStatus) ? WEXITSTATUS(r.waitStatus) : -1;
}

CommandResult cli(std::vector<std::string> args) {
  args.insert(args.begin(), kCli);
  return runCommand(std::move(args), std::chrono::seconds(20));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class CliTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    const auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  korvanta::test_support::TempDir dir_{"korvanta-cli-test-"};
};

TEST_F(CliTest, ParsePrintsServersInLineOrderAndCountsSkippedLines) {
  const std::string plain = readFile(kMixed);
  const std::string wrapped = korvanta::app::link_encoding::encodeBase64(plain);
  struct Case {
    const char* name;
    std::string body;
  };
  for (const Case& c : {Case{"plain", plain}, Case{"base64", wrapped}}) {
    SCOPED_TRACE(c.name);
    const auto r = cli({"parse", write(std::string(c.name) + ".txt", c.body)});
    ASSERT_EQ(exitCode(r), 0) << r.describe();
    EXPECT_EQ(r.err, "parsed 6, skipped 3\n");
    const Json servers = Json::parse(r.out);
    ASSERT_EQ(servers.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"VLESS Hong Kong", "vless"}, {"VMess Tokyo", "vmess"},       {"Trojan London", "trojan"},
        {"SS Frankfurt", "shadowsocks"}, {"Hy2 Amsterdam", "hysteria2"}, {"OpenVPN Sydney", "openvpn"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(servers[i]["remark"], expected[i].first);
      EXPECT_EQ(servers[i]["protocol"], expected[i].second);
      std::vector<std::string> keys;
      for (const auto& item : servers[i].items()) keys.push_back(item.key());
      EXPECT_EQ(keys, (std::vector<std::string>{"remark", "protocol", "address", "port", "outbound"}));
      EXPECT_EQ(servers[i]["outbound"]["tag"], "proxy");
    }
  }
}

TEST_F(CliTest, ParseReadsStandardInputWithoutFile) {
  const auto r = runCommand({"/bin/sh", "-c", kCli + " parse < '" + kMixed + "'"},
                            std::chrono::seconds(20));
  ASSERT_EQ(exitCode(r), 0) << r.describe();
  EXPECT_EQ(Json::parse(r.out).size(), 6u);
}

TEST_F(CliTest, NothingUsableExitsWithOne) {
  // Base64 with a line break inside is not Base64: the body is read as plain text.
  std::string wrapped =
      korvanta::app::link_encoding::encodeBase64(readFile(kMixed));
  wrapped.insert(40, "\n");
  for (const auto& [name, body] : std::vector<std::pair<std::string, std::string>>{
           {"empty", ""}, {"comments", "# nothing\n\n"}, {"broken-base64", wrapped}}) {
    SCOPED_TRACE(name);
    const auto r = cli({"parse", write(name, body)});
    EXPECT_EQ(exitCode(r), 1) << r.describe();
    EXPECT_EQ(Json::parse(r.out), Json::array());
  }
  EXPECT_EQ(exitCode(cli({"parse", (dir_.path() / "missing.txt").string()})), 1);
  EXPECT_EQ(exitCode(cli({"uri", write("empty2", "")})), 1);
  EXPECT_EQ(exitCode(cli({"xray-config", "--link", "wireguard://x@y:1"})), 1);
  EXPECT_EQ(exitCode(cli({"ovpn-digest", write("blank.ovpn", "  \n")})), 1);
}

TEST_F(CliTest, BadUsageExitsWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"parse", "--no-such-option"},
      {"parse", "a", "b"},
      {"xray-config"},
      {"xray-config", "--link", "vless://u@h:1", "--bypass-lan", "maybe"},
      {"xray-config", "--link", "vless://u@h:1", "--mtu", "big"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(exitCode(cli(args)), 2);
  }
  const auto help = cli({"--help"});
  EXPECT_EQ(exitCode(help), 0);
  EXPECT_NE(help.out.find("xray-config"), std::string::npos);
}

TEST_F(CliTest, UriExportsLinksThatParseBackToTheSameServers) {
  const auto exported = cli({"uri", kMixed});
  ASSERT_EQ(exitCode(exported), 0) << exported.describe();
  const auto again = cli({"parse", write("exported.txt", exported.out)});
  ASSERT_EQ(exitCode(again), 0) << again.describe();
  const auto original = cli({"parse", kMixed});
  const Json a = Json::parse(original.out), b = Json::parse(again.out);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i]["remark"].get<std::string>());
    for (const char* key : {"remark", "protocol", "address", "port"}) EXPECT_EQ(a[i][key], b[i][key]);
  }
}

TEST_F(CliTest, OvpnDigestSummarisesTheProfile) {
  const auto r = cli({"ovpn-digest", write("p.ovpn", "client\nremote h 1194\n<ca>\nBODY\n</ca>\n")});
  ASSERT_EQ(exitCode(r), 0) << r.describe();
  EXPECT_EQ(r.out,
            "6 lines | ca=true cert=false key=false tlsCrypt=false tlsAuth=false | client remote h "
            "1194 BODY\n");
}

TEST_F(CliTest, RegionsGroupsTheSampleSubscription) {
  const auto r = cli({"regions", std::string(KORVANTA_TEST_DATA_DIR) + "/../cli/samples/subscription.txt"});
  ASSERT_EQ(exitCode(r), 0) << r.describe();
  for (const char* shown : {"亚洲", "香港", "日本", "欧洲", "德国 · 法兰克福", "北美洲", "美国 · 洛杉矶", "大洋洲"})
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown;
}

}  // namespace
