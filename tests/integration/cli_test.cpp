// korvanta-cli end to end: the built binary on real files, its output and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/base/core/json.h"
#include "app/base/protocols/link_encoding.h"
#include "app/base/protocols/protocol_parser.h"
#include "tests/integration/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/xray_rules/xray_config_rules.h"

namespace {

using korvanta::app::Json;
using korvanta::test_support::CommandResult;
using korvanta::test_support::runCommand;

// Runs the program's commands for links, subscriptions and OpenVPN profiles as child processes and
// compares output, error text and exit codes. Input comes from fixed sample files, from links on
// the command line or from files that write() puts into the test's temporary folder. JSON output
// is parsed before it is compared, while text output is mostly matched directly. Some expectations
// are not written out but computed: one test feeds exported links back into the parser, another
// compares with the application's own link parser called in the test process.
const std::string kCli = std::string(KORVANTA_BINARY_DIR) + "/cli/korvanta-cli";
const std::string kMixed =
    std::string(KORVANTA_TEST_DATA_DIR) + "/integration/fixtures/mixed_subscription.txt";

// The exit code can be read from a wait status only if the child ended by itself. The -1 for other
// endings matches none of the codes expected below, so a crash cannot pass for a refusal.
int exitCode(const CommandResult& r) {
  return WIFEXITED(r.waitStatus) ? WEXITSTATUS(r.waitStatus) : -1;
}

// The argument list is a copy, so the program path can go in front without touching the caller's
// table.
CommandResult cli(std::vector<std::string> args) {
  args.insert(args.begin(), kCli);
  return runCommand(std::move(args), std::chrono::seconds(20));
}

// A file that cannot be opened gives an empty string and no error, so a missing sample shows up
// later as wrong counts.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class CliTest : public ::testing::Test {
 protected:
  // Binary mode writes the bytes exactly as given, which the BOM case needs. The unnamed stream
  // closes at the end of its statement, so the file is complete before a command reads it. A
  // second call with the same name replaces the file.
  std::string write(const std::string& name, const std::string& text) {
    const auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  korvanta::test_support::TempDir dir_{"korvanta-cli-test-"};
};

TEST_F(CliTest, ParsePrintsServersInLineOrderAndCountsSkippedLines) {
  const std::string plain = readFile(kMixed);
  // The same subscription as one Base64 block; both forms must give the same servers and the same
  // counts.
  const std::string wrapped = korvanta::app::link_encoding::encodeBase64(plain);
  struct Case {
    const char* name;
    std::string body;
  };
  for (const Case& c : {Case{"plain", plain}, Case{"base64", wrapped}}) {
    SCOPED_TRACE(c.name);
    const auto r = cli({"parse", write(std::string(c.name) + ".txt", c.body)});
    ASSERT_EQ(exitCode(r), 0) << r.describe();
    // The total is not the sum of the reasons below it: three entries are skipped and two of them
    // have a reason printed.
    EXPECT_EQ(r.err, "parsed 6, skipped 3\n"
                     "  skipped 1: VLESS URI 格式错误\n"
                     "  skipped 1: VMess Base64 解析失败\n");
    const Json servers = Json::parse(r.out);
    // Stops the test on a wrong count, because the loop below indexes the array up to six.
    ASSERT_EQ(servers.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"VLESS Hong Kong", "vless"}, {"VMess Tokyo", "vmess"},       {"Trojan London", "trojan"},
        {"SS Frankfurt", "shadowsocks"}, {"Hy2 Amsterdam", "hysteria2"}, {"OpenVPN Sydney", "openvpn"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(servers[i]["remark"], expected[i].first);
      EXPECT_EQ(servers[i]["protocol"], expected[i].second);
      std::vector<std::string> keys;
      for (const auto& item : servers[i].items()) keys.push_back(item.key());
      // The order of the keys is compared too. "remark" comes before "address", so this relies on
      // a JSON type that keeps the order of insertion instead of sorting.
      EXPECT_EQ(keys, (std::vector<std::string>{"remark", "protocol", "address", "port", "outbound"}));
      EXPECT_EQ(servers[i]["outbound"]["tag"], "proxy");
    }
  }
}

TEST_F(CliTest, ParseReadsStandardInputWithoutFile) {
  // The redirection needs a shell, since the program is otherwise started from a plain argument
  // list.
  const auto r = runCommand({"/bin/sh", "-c", kCli + " parse < '" + kMixed + "'"},
                            std::chrono::seconds(20));
  ASSERT_EQ(exitCode(r), 0) << r.describe();
  EXPECT_EQ(Json::parse(r.out).size(), 6u);
}

TEST_F(CliTest, NothingUsableExitsWithOne) {
  // Base64 with a line break inside is not Base64: the body is read as plain text.
  std::string wrapped =
      korvanta::app::link_encoding::encodeBase64(readFile(kMixed));
  // Forty characters are ten complete Base64 groups, or 30 bytes, so the text on either side of
  // the break would still decode by itself. The body as a whole must be turned down all the same.
  wrapped.insert(40, "\n");
  // Even when no server is found, the output is an empty JSON array, so a reader of the output can
  // parse it whatever the exit code.
  for (const auto& [name, body] : std::vector<std::pair<std::string, std::string>>{
           {"empty", ""}, {"comments", "# nothing\n\n"}, {"broken-base64", wrapped}}) {
    SCOPED_TRACE(name);
    const auto r = cli({"parse", write(name, body)});
    EXPECT_EQ(exitCode(r), 1) << r.describe();
    EXPECT_EQ(Json::parse(r.out), Json::array());
  }
  // Code 1 stands for input that was given properly but cannot be used: a missing file, no links,
  // a scheme that is not supported, a blank profile. Wrong usage gives 2, as the next test shows.
  EXPECT_EQ(exitCode(cli({"parse", (dir_.path() / "missing.txt").string()})), 1);
  EXPECT_EQ(exitCode(cli({"uri", write("empty2", "")})), 1);
  EXPECT_EQ(exitCode(cli({"xray-config", "--link", "wireguard://x@y:1"})), 1);
  EXPECT_EQ(exitCode(cli({"ovpn-digest", write("blank.ovpn", "  \n")})), 1);
}

TEST_F(CliTest, BadUsageExitsWithTwo) {
  // The last two rows pass a link as well, so that the option's value is what gets refused. "big"
  // is no number and therefore bad usage, whereas a number out of range such as 1500 is accepted
  // and replaced, as the connect settings test shows.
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
  // The exported links go back through parse, and the result is compared with a direct parse of
  // the original file.
  const auto again = cli({"parse", write("exported.txt", exported.out)});
  ASSERT_EQ(exitCode(again), 0) << again.describe();
  const auto original = cli({"parse", kMixed});
  const Json a = Json::parse(original.out), b = Json::parse(again.out);
  // Equal sizes are required first, because the loop uses one index for both arrays.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i]["remark"].get<std::string>());
    // The outbound is not compared here, just the fields that identify a server.
    for (const char* key : {"remark", "protocol", "address", "port"}) EXPECT_EQ(a[i][key], b[i][key]);
  }
}

TEST_F(CliTest, OvpnDigestSummarisesTheProfile) {
  // The digest counts six lines although five are written: the empty piece after the last newline
  // counts too. The certificate's tags turn into ca=true, while its body stays in the text at the
  // end.
  const auto r = cli({"ovpn-digest", write("p.ovpn", "client\nremote h 1194\n<ca>\nBODY\n</ca>\n")});
  ASSERT_EQ(exitCode(r), 0) << r.describe();
  EXPECT_EQ(r.out,
            "6 lines | ca=true cert=false key=false tlsCrypt=false tlsAuth=false | client remote h "
            "1194 BODY\n");
}

TEST_F(CliTest, OvpnFilterPrintsWhatOpenVpnWouldGetAndWhy) {
  // A BOM before a plug-in line, a file written as root, and a usable client around them.
  const auto kept = cli({"ovpn-filter", write("p.ovpn", "\xEF\xBB\xBFplugin x.so /bin/sh\nclient\n"
                                                        "remote h 1194\nmemstats /etc/passwd\n"
                                                        "<ca>\nBODY\n</ca>\n")});
  ASSERT_EQ(exitCode(kept), 0) << kept.describe();
  // The output ends with an empty line and "dev tun", which the input does not contain.
  EXPECT_EQ(kept.out, "client\nremote h 1194\n<ca>\nBODY\n</ca>\n\ndev tun\n");
  EXPECT_EQ(kept.err,
            "dropped 'plugin' on line 1: not a client directive\n"
            "dropped 'memstats' on line 4: not a client directive\n");

  const auto refused =
      cli({"ovpn-filter", write("s.ovpn", "client\nproto tcp-server\n<ca>\nBODY\n</ca>\n")});
  // A server protocol does more than lose its line: the whole profile is refused, nothing goes to
  // standard output, and the error text holds both the dropped line and the refusal.
  EXPECT_EQ(exitCode(refused), 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("dropped 'proto' on line 2: listens for connections: 'tcp-server'"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("refused: 不支持的 OpenVPN 配置：第 2 行的协议 'tcp-server' 会让 OpenVPN 监听连接"),
            std::string::npos)
      << refused.err;
}

TEST_F(CliTest, RegionsGroupsTheSampleSubscription) {
  // Checks that continents, countries and cities appear, but not their order or nesting.
  const auto r = cli({"regions", std::string(KORVANTA_TEST_DATA_DIR) + "/../cli/samples/subscription.txt"});
  ASSERT_EQ(exitCode(r), 0) << r.describe();
  for (const char* shown : {"亚洲", "香港", "日本", "欧洲", "德国 · 法兰克福", "北美洲", "美国 · 洛杉矶", "大洋洲"})
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown;
}

// Gives the keys in the order the object holds them, so comparing the result also checks the order
// of the sections.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// Every Xray scheme, including the forms the current core needs mended: Hysteria 2,
// REALITY and a link that still asks for the removed "xtls" security.
TEST_F(CliTest, XrayConfigIsWhatTheRealCoreAccepts) {
  // Each pair is a name for the failure trace and the link under test. A new transport or security
  // form is covered by adding a row.
  const std::vector<std::pair<std::string, std::string>> links = {
      {"vless-ws-tls", "vless://6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01@vl.example.net:443?type=ws&"
                       "security=tls&path=%2Fws&host=vl.example.net&sni=vl.example.net#a"},
      {"vless-reality", "vless://6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01@r.example.net:443?type=tcp&"
                        "security=reality&sni=www.example.com&fp=chrome&"
                        "pbk=Zl3rN9m1q8xK2vE7yT4uW6pA0sD5fG3hJ8kL1zX4cVb&sid=6ba85179e30d4fc2&"
                        "flow=xtls-rprx-vision#r"},
      {"vless-xtls", "vless://6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01@x.example.net:443?security=xtls&"
                     "sni=x.example.net#x"},
      {"trojan", "trojan://secret@tr.example.net:443#t"},
      {"shadowsocks", "ss://YWVzLTI1Ni1nY206c3NwYXNz@ss.example.net:8388#s"},
      {"hysteria2", "hy2://hypass@hy.example.net:8443?sni=hy.example.net#h"},
      {"vless-xhttp-reality",
       "vless://6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01@xr.example.net:443?type=xhttp&path=%2Fxh&"
       "mode=stream-one&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%2C%22noGRPCHeader%22%3A"
       "true%2C%22xmux%22%3A%7B%22maxConcurrency%22%3A%2216-32%22%7D%7D&security=reality&"
       "sni=www.example.com&fp=chrome&pbk=Zl3rN9m1q8xK2vE7yT4uW6pA0sD5fG3hJ8kL1zX4cVb&"
       "sid=6ba85179e30d4fc2#xr"},
      {"vless-xhttp-tls", "vless://6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01@xt.example.net:443?"
                          "type=xhttp&host=cdn.example.net&security=tls&sni=xt.example.net#xt"},
      {"trojan-xhttp", "trojan://secret@tx.example.net:443?type=xhttp&mode=packet-up#tx"},
  };
  for (const auto& [name, link] : links) {
    SCOPED_TRACE(name);
    const auto r = cli({"xray-config", "--link", link});
    ASSERT_EQ(exitCode(r), 0) << r.describe();
    const Json config = Json::parse(r.out);
    EXPECT_EQ(keysOf(config), (std::vector<std::string>{"log", "dns", "inbounds", "outbounds",
                                                         "routing", "policy", "stats", "api"}));
    // Comparing with an empty list instead of testing for emptiness makes a failure print the
    // rules that were broken. The rules are functions called in the test process.
    EXPECT_EQ(korvanta::tools::xrayConfigViolations(config), std::vector<std::string>{});
    EXPECT_EQ(korvanta::tools::xrayConfigWarnings(config), std::vector<std::string>{});
    // Xray sends traffic that no routing rule matches to the first outbound, so the server has to
    // come first.
    EXPECT_EQ(config["outbounds"][0]["tag"], "proxy");
    // The transport settings reach the core as the link gave them.
    const auto parsed = korvanta::app::ProtocolParser::parseSingle(link);
    ASSERT_TRUE(parsed.has_value());
    // The expected value comes from parsing the same link in the test process, so the whole block
    // is compared and not just chosen fields.
    EXPECT_EQ(config["outbounds"][0]["streamSettings"], parsed->outbound.at("streamSettings"));
  }
}

TEST_F(CliTest, XrayConfigAppliesTheConnectSettings) {
  const std::string link = "trojan://secret@tr.example.net:443#t";
  // args are added after the link; the other members are what the generated configuration must
  // then contain. A row that leaves out the last member expects local networks to stay direct.
  struct Case {
    std::vector<std::string> args;
    int mtu;
    Json dns;
    std::string interfaceName;
    bool privateDirect = true;  // local networks stay outside the tunnel
  };
  // An MTU outside the range is replaced by the default and not moved to the nearest limit: 1200
  // gives 1440, not 1280, while 1280 itself is kept. The DNS row shows blanks and a tab trimmed
  // and empty entries dropped, leaving two servers. An empty interface name counts as "auto".
  const std::vector<Case> cases = {
      {{}, 1440, Json{"8.8.8.8", "9.9.9.9"}, "auto"},
      {{"--mtu", "1500"}, 1440, Json{"8.8.8.8", "9.9.9.9"}, "auto"},
      {{"--mtu", "1200"}, 1440, Json{"8.8.8.8", "9.9.9.9"}, "auto"},
      {{"--mtu", "1280"}, 1280, Json{"8.8.8.8", "9.9.9.9"}, "auto"},
      {{"--dns", " 1.1.1.1 ,, 8.8.4.4\t,", "--interface", "eth0"}, 1440, Json{"1.1.1.1", "8.8.4.4"}, "eth0"},
      {{"--bypass-lan", "false", "--interface", ""}, 1440, Json{"8.8.8.8", "9.9.9.9"}, "auto", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"xray-config", "--link", link};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const auto r = cli(args);
    ASSERT_EQ(exitCode(r), 0) << r.describe();
    const Json config = Json::parse(r.out);
    // Relies on the tunnel being the first inbound.
    const Json& tun = config["inbounds"][0]["settings"];
    EXPECT_EQ(tun["mtu"], c.mtu);
    EXPECT_EQ(tun["dns"], c.dns);
    EXPECT_EQ(tun["autoOutboundsInterface"], c.interfaceName);
    // Looks for a direct rule whose address list is exactly geoip:private. Each direct rule with
    // addresses overwrites the result, so the last one decides.
    bool privateDirect = false;
    for (const Json& rule : config["routing"]["rules"])
      if (rule.value("outboundTag", "") == "direct" && rule.contains("ip"))
        privateDirect = rule["ip"] == Json{"geoip:private"};
    EXPECT_EQ(privateDirect, c.privateDirect);
  }
}

TEST_F(CliTest, XrayConfigOfAnOpenVpnNodeIsItsProfile) {
  const std::string profile = "client\nremote vpn.example.net 1194\n";
  const auto r = cli({"xray-config", "--link",
                      "openvpn://" + korvanta::app::link_encoding::encodeBase64(profile) + "#o"});
  ASSERT_EQ(exitCode(r), 0) << r.describe();
  // For an OpenVPN link the command prints the decoded profile unchanged and no JSON, so the
  // output is compared as text.
  EXPECT_EQ(r.out, profile);
}

}  // namespace
