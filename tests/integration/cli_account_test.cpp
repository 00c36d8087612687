// korvanta-cli's account, node and subscription commands against the dev operator server,
// with all state in a temporary KORVANTA_HOME.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/base/core/json.h"
#include "tests/integration/support/child_process.h"
#include "tests/integration/support/operator_peer.h"
#include "tests/support/temp_dir.h"

namespace {

using korvanta::test_support::CommandResult;
using korvanta::test_support::OperatorPeer;
using korvanta::test_support::runCommand;

// cli() puts this path between single quotes for the shell, so it must not contain one itself.
const std::string kCli = std::string(KORVANTA_BINARY_DIR) + "/cli/korvanta-cli";

// A tool ended by a signal gives -1, which matches none of the expected codes. The raw wait status
// is not the code: on Linux an exit with 1 is stored as 256.
int exitCode(const CommandResult& r) {
  return WIFEXITED(r.waitStatus) ? WEXITSTATUS(r.waitStatus) : -1;
}

class CliAccountTest : public ::testing::Test {
 protected:
  CliAccountTest() {
    // The temporary stream closes at the end of the statement, so the node list is complete on
    // disk before the server that reads it starts. The two names after "#" are what the tests look
    // for.
    std::ofstream(dir_.path() / "nodes.txt")
        << "trojan://secret@127.0.0.1:9?security=tls&sni=a.example#HK 01\n"
           "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:9?security=none#JP 02\n";
    server_ = std::make_unique<OperatorPeer>(
        std::vector<std::string>{"--data", (dir_.path() / "operator.json").string(), "--nodes",
                                 (dir_.path() / "nodes.txt").string()},
        dir_.path() / "operator.log");
  }

  // Runs the tool with `stdinText` on its standard input.
  CommandResult cli(const std::string& args, const std::string& stdinText = "") {
    // The file is rewritten for each call. With the default empty text the tool meets end of file
    // at once instead of waiting for a terminal, which is how the test without a password works.
    const auto input = dir_.path() / "stdin.txt";
    std::ofstream(input, std::ios::trunc) << stdinText;
    // The arguments reach the shell as they stand, so a test must quote what the shell would
    // interpret, such as the "?" in a share link. The home and the server address go in through
    // the environment, which keeps the user's own data out of the run.
    return runCommand({"/bin/sh", "-c", "'" + kCli + "' " + args + " < '" + input.string() + "'"},
                      std::chrono::seconds(60),
                      {{"KORVANTA_HOME", home().string()},
                       {"KORVANTA_API_BASE_URL", server_->baseUrl()}});
  }

  std::filesystem::path home() const { return dir_.path() / "home"; }
  // The server prints the password in its start output, which must already hold that line. The
  // marker is 21 characters long, so "demo account: demo / abc" gives "abc", up to the line break.
  std::string demoPassword() const {
    const std::string out = server_->output();
    const auto at = out.find("demo account: demo / ");
    const auto end = out.find('\n', at);
    return out.substr(at + 21, end - at - 21);
  }

  korvanta::test_support::TempDir dir_{"korvanta-cli-account-"};
  // Declared after dir_ and so destroyed before it: the server goes first, then the folder with
  // its data and log.
  std::unique_ptr<OperatorPeer> server_;
};

TEST_F(CliAccountTest, LoginInstallsTheAccountsNodesAndLogoutSignsOut) {
  const auto login = cli("login demo --password-stdin", demoPassword() + "\n");
  ASSERT_EQ(exitCode(login), 0) << login.describe() << login.out;
  EXPECT_NE(login.out.find("已登录"), std::string::npos) << login.out;
  EXPECT_NE(login.out.find("节点: 2 个"), std::string::npos) << login.out;

  // Everything lives under KORVANTA_HOME, readable by its owner only.
  struct stat info {};
  ASSERT_EQ(::stat((home() / "preferences.json").c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds and leaves the permissions: 0600 is
  // read and write for the owner, nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const auto status = cli("status");
  ASSERT_EQ(exitCode(status), 0) << status.describe();
  EXPECT_NE(status.out.find("用户: demo"), std::string::npos) << status.out;

  const auto nodes = cli("nodes");
  ASSERT_EQ(exitCode(nodes), 0) << nodes.describe();
  EXPECT_NE(nodes.out.find("HK 01"), std::string::npos) << nodes.out;
  EXPECT_NE(nodes.out.find("JP 02"), std::string::npos) << nodes.out;
  // Position 0 means the output begins with the mark, so the selected node has to be on the first
  // line, not just somewhere in the list.
  EXPECT_EQ(nodes.out.find("* "), 0u) << "one node is marked selected: " << nodes.out;

  const auto subscriptions = cli("subscription list");
  // The account's nodes are stored as a subscription of their own, with a count that matches the
  // two lines of nodes.txt.
  EXPECT_NE(subscriptions.out.find("Korvanta 官方节点  2 个节点"), std::string::npos)
      << subscriptions.out;

  const auto logout = cli("logout");
  ASSERT_EQ(exitCode(logout), 0) << logout.describe();
  EXPECT_EQ(logout.out, "已退出登录\n");
  // Each call is a new process, so this shows that the logout was stored and did not just end with
  // the process that ran it.
  EXPECT_NE(cli("status").out.find("未登录"), std::string::npos);
}

// The same facts for scripts: one JSON object, figures unformatted, absent things null.
TEST_F(CliAccountTest, StatusAsJsonForScripts) {
  using korvanta::app::Json;
  // Being signed out is a normal answer, not an error: the exit code is 0 and the fields are still
  // there.
  const auto signedOut = cli("status --json");
  ASSERT_EQ(exitCode(signedOut), 0) << signedOut.describe();
  const Json before = Json::parse(signedOut.out);
  EXPECT_EQ(before["signedIn"], false);
  EXPECT_TRUE(before["user"].is_null());
  EXPECT_EQ(before["nodes"], 0);
  EXPECT_TRUE(before["selectedNode"].is_null());
  EXPECT_TRUE(before["vpnService"]["running"].is_boolean());
  // The socket path is given even when the service is not running, so a script can tell where it
  // is expected.
  EXPECT_FALSE(before["vpnService"]["socket"].get<std::string>().empty());

  ASSERT_EQ(exitCode(cli("login demo --password-stdin", demoPassword() + "\n")), 0);
  const auto signedIn = cli("status --json");
  ASSERT_EQ(exitCode(signedIn), 0) << signedIn.describe();
  const Json after = Json::parse(signedIn.out);
  EXPECT_EQ(after["signedIn"], true);
  EXPECT_EQ(after["user"]["username"], "demo");
  EXPECT_TRUE(after["user"]["usedBytes"].is_number_integer()) << after.dump();
  EXPECT_TRUE(after["user"]["canConnect"].is_boolean()) << after.dump();
  EXPECT_EQ(after["nodes"], 2);
  // Either node may be the selected one; the test fixes only that login leaves one selected.
  EXPECT_TRUE(after["selectedNode"]["remark"] == "HK 01" || after["selectedNode"]["remark"] == "JP 02")
      << after.dump();
}

TEST_F(CliAccountTest, RejectedLoginAndBadUsageGiveTheirExitCodes) {
  const auto wrong = cli("login demo --password-stdin", "not-the-password\n");
  // A refused login is 1, while a command used wrongly is 2, as checked below, so a script can
  // tell the two apart.
  EXPECT_EQ(exitCode(wrong), 1) << wrong.describe();
  EXPECT_NE(wrong.err.find("登录失败: "), std::string::npos) << wrong.err;
  // The failed attempt must leave no session behind in the home folder.
  EXPECT_NE(cli("status").out.find("未登录"), std::string::npos);

  EXPECT_EQ(exitCode(cli("login demo --password-stdin", "")), 2);  // no password at all
  EXPECT_EQ(exitCode(cli("subscription")), 2);                     // no action
}

// A link the core cannot carry gives no node, and the user is told why.
TEST_F(CliAccountTest, SkippedSubscriptionLinesAreNamed) {
  const auto add = cli("subscription add 'trojan://x@127.0.0.1:9?type=quic#q' --name 机场");
  // Adding still succeeds with 0 nodes. The count goes to standard output and the reason for the
  // skipped line to standard error.
  ASSERT_EQ(exitCode(add), 0) << add.describe();
  EXPECT_EQ(add.out, "添加成功，解析到 0 个节点\n");
  EXPECT_NE(add.err.find("订阅「机场」跳过 1 行：不支持的传输方式 quic"), std::string::npos)
      << add.err;
}

TEST_F(CliAccountTest, SubscriptionsCanBeAddedRefreshedAndRemoved) {
  const auto add = cli("subscription add 'trojan://x@127.0.0.1:9?security=none#inline' --name mine");
  ASSERT_EQ(exitCode(add), 0) << add.describe();
  EXPECT_EQ(add.out, "添加成功，解析到 1 个节点\n");

  // The same link without the name is still refused, so it is the link that makes a duplicate, not
  // the name given to it.
  const auto again = cli("subscription add 'trojan://x@127.0.0.1:9?security=none#inline'");
  EXPECT_EQ(exitCode(again), 1);
  EXPECT_NE(again.err.find("添加失败: StorageException: 订阅已存在"), std::string::npos) << again.err;

  const auto list = cli("subscription list");
  // The id is the first word of the line. The refresh and remove calls below depend on it.
  const std::string id = list.out.substr(0, list.out.find(' '));
  ASSERT_FALSE(id.empty()) << list.out;
  // An inline share link carries the node's password: the listing masks it.
  EXPECT_EQ(list.out.find("trojan://"), std::string::npos) << list.out;
  // The mask ends the line, so no part of the link follows it.
  EXPECT_NE(list.out.find("  ***\n"), std::string::npos) << list.out;
  EXPECT_EQ(cli("subscription refresh " + id).out, "刷新成功：1 个节点\n");
  EXPECT_EQ(exitCode(cli("subscription refresh nope")), 1);

  const auto ping = cli("ping --all");
  // An unreachable node is a result of the measurement, not a failure of the command, hence exit
  // code 0.
  ASSERT_EQ(exitCode(ping), 0) << ping.describe();
  // Nothing listens on the node's port: it is unreachable, not fast.
  EXPECT_NE(ping.out.find("  不可达  inline"), std::string::npos) << ping.out;

  EXPECT_EQ(cli("subscription remove " + id).out, "已删除\n");
  // Removing the subscription takes its node along; a second removal then finds no such id and
  // exits with 1.
  EXPECT_EQ(cli("nodes").out, "没有节点\n");
  EXPECT_EQ(exitCode(cli("subscription remove " + id)), 1);
}

}  // namespace
