// korvanta-cli settings: the connection settings in a temporary KORVANTA_HOME, listed, read
// and changed, and what the window then reads from the same store.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>
#include <vector>

#include "app/base/storage/local_storage.h"
#include "tests/integration/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using korvanta::test_support::CommandResult;
using korvanta::test_support::runCommand;

// Runs the built command-line program as a child process against a settings store in a temporary
// folder and checks its exit code, its output and what ends up stored. cli() starts a new process
// per command, so a value that a later command shows has gone through the store. stored() opens
// the same preferences file inside the test process with the application's own storage class,
// which checks the result without relying on what the program prints. The commands of one test
// share a store, so their order matters.
const std::string kCli = std::string(KORVANTA_BINARY_DIR) + "/cli/korvanta-cli";

// The status is in the raw form that wait() delivers, and WEXITSTATUS means something only after
// WIFEXITED. A child ended by a signal gives -1, which no real exit code (0 to 255) can equal, so
// it fails every comparison here.
int exitCode(const CommandResult& r) {
  return WIFEXITED(r.waitStatus) ? WEXITSTATUS(r.waitStatus) : -1;
}

class CliSettingsTest : public ::testing::Test {
 protected:
  // Takes the arguments by value, so putting the program path in front does not change the tables
  // the tests loop over.
  CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), kCli);
    return runCommand(std::move(args), std::chrono::seconds(20),
                      {{"KORVANTA_HOME", home().string()}});
  }
  // Builds the path and creates nothing.
  std::filesystem::path home() const { return dir_.path() / "home"; }

  // The settings as the window's next start reads them.
  korvanta::app::AppSettings stored() const {
    // A new storage object for each call has to read the file, so call this after the commands
    // whose effect is checked.
    korvanta::app::LocalStorage storage;
    storage.init(home() / "preferences.json");
    return storage.loadSettings();
  }

  // GoogleTest makes a new fixture object for each test, so settings changed in one test do not
  // reach the next.
  korvanta::test_support::TempDir dir_{"korvanta-cli-settings-"};
};

TEST_F(CliSettingsTest, ListsTheDefaultsOneKeyPerLine) {
  // Compared as one string, so the order of the keys, the spacing and the last newline all count.
  // A new or renamed setting has to be added here at its place.
  const std::string all =
      "dns = 8.8.8.8,9.9.9.9\nmtu = 1440\nbypass-lan = true\nbypass-china = false\n"
      "connect-mode = tun\nlatency-mode = real\n"
      "latency-test-url = http://www.gstatic.com/generate_204\nnotifications = true\n"
      "language = system\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"settings"}, std::vector<std::string>{"settings", "get"}}) {
    const auto listed = cli(args);
    ASSERT_EQ(exitCode(listed), 0) << listed.describe();
    EXPECT_EQ(listed.out, all);
  }
  // With a key, the bare value is printed without "mtu = " in front.
  const auto one = cli({"settings", "get", "mtu"});
  ASSERT_EQ(exitCode(one), 0) << one.describe();
  EXPECT_EQ(one.out, "1440\n");
}

TEST_F(CliSettingsTest, SetStoresWhatTheWindowReads) {
  // value holds the words typed after the key, shown the normal form expected back. The first row
  // passes two addresses that come back joined by a comma; the second passes one word whose blanks
  // are trimmed. "PROXY" and "En" come back in lower case, "1" as true and "off" as false.
  const struct {
    std::vector<std::string> value;
    const char* key;
    const char* shown;
  } cases[] = {
      {{"1.1.1.1", "2606:4700:4700::1111"}, "dns", "1.1.1.1,2606:4700:4700::1111"},
      {{" 223.5.5.5 , 119.29.29.29 "}, "dns", "223.5.5.5,119.29.29.29"},
      {{"1300"}, "mtu", "1300"},
      {{"off"}, "bypass-lan", "false"},
      {{"1"}, "bypass-china", "true"},
      {{"PROXY"}, "connect-mode", "proxy"},
      {{"tcp"}, "latency-mode", "tcp"},
      {{"https://cp.cloudflare.com/generate_204"}, "latency-test-url",
       "https://cp.cloudflare.com/generate_204"},
      {{"off"}, "notifications", "false"},
      {{"En"}, "language", "en"},
  };
  // The language row has to stay last: its own reply is still in Chinese, but a row after it would
  // be answered with "Saved: " and fail the comparison.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<std::string> args{"settings", "set", c.key};
    args.insert(args.end(), c.value.begin(), c.value.end());
    const auto set = cli(args);
    ASSERT_EQ(exitCode(set), 0) << set.describe();
    EXPECT_EQ(set.out, std::string("已保存: ") + c.key + " = " + c.shown + "\n");
    EXPECT_EQ(cli({"settings", "get", c.key}).out, std::string(c.shown) + "\n");
  }
  // Read once after all the rows, so each later change must have kept the earlier ones. dns was
  // set twice, and the second value is the one that stays.
  const korvanta::app::AppSettings settings = stored();
  EXPECT_EQ(settings.dns, "223.5.5.5,119.29.29.29");
  EXPECT_EQ(settings.mtu, 1300);
  EXPECT_FALSE(settings.bypassLan);
  EXPECT_TRUE(settings.bypassChina);
  EXPECT_EQ(settings.connectMode, "proxy");
  EXPECT_EQ(settings.latencyMode, "tcp");
  EXPECT_EQ(settings.latencyTestUrl, "https://cp.cloudflare.com/generate_204");
  EXPECT_FALSE(settings.notifications);
  EXPECT_EQ(settings.themeMode, "system") << "other settings are left alone";
}

TEST_F(CliSettingsTest, RefusalsSayWhyExitNonZeroAndStoreNothing) {
  // 1400 is valid but differs from the default 1440, so a refusal that put the store back to its
  // defaults would be noticed at the end as well.
  ASSERT_EQ(exitCode(cli({"settings", "set", "mtu", "1400"})), 0);
  const std::string unknown = "（可用: dns、mtu、bypass-lan、bypass-china、connect-mode、latency-mode、"
                              "latency-test-url、notifications、language）\n";
  const std::string badUrl = "测速地址必须是以 http:// 或 https:// 开头的网址\n";
  // A known key with a bad value exits with 1, an unknown key with 2. One bad address refuses the
  // whole dns list, even after a good one, and two numbers for mtu are refused as "not an integer"
  // instead of taking the first.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string error;
  } cases[] = {
      {{"settings", "set", "dns", "1.1.1.1", "dns.google"}, 1,
       "“dns.google” 不是有效的 IPv4 或 IPv6 地址\n"},
      {{"settings", "set", "dns", " , "}, 1, "请至少填写一个 DNS 服务器\n"},
      {{"settings", "set", "mtu", "1500"}, 1, "MTU 必须在 1280 到 1440 之间\n"},
      {{"settings", "set", "mtu", "fast"}, 1, "MTU 必须是整数\n"},
      {{"settings", "set", "mtu", "1300", "1400"}, 1, "MTU 必须是整数\n"},
      {{"settings", "set", "bypass-lan", "yes"}, 1, "开关只能填写 true、false、on、off、1 或 0\n"},
      {{"settings", "set", "connect-mode", "socks"}, 1, "连接模式只能填写 tun 或 proxy\n"},
      {{"settings", "set", "latency-mode", "ping"}, 1, "测速方式只能填写 real 或 tcp\n"},
      {{"settings", "set", "latency-test-url", "www.gstatic.com/generate_204"}, 1, badUrl},
      {{"settings", "set", "latency-test-url", "ftp://example.com/"}, 1, badUrl},
      {{"settings", "set", "latency-test-url", "http://example.com/a", "b"}, 1, badUrl},
      {{"settings", "set", "theme", "dark"}, 2, "未知的设置项: theme" + unknown},
      {{"settings", "get", "bypassLan"}, 2, "未知的设置项: bypassLan" + unknown},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const auto refused = cli(c.args);
    EXPECT_EQ(exitCode(refused), c.code) << refused.describe();
    // The whole error text must match and standard output must stay empty, so a caller that
    // captures the output gets nothing from a refusal.
    EXPECT_EQ(refused.err, c.error);
    EXPECT_EQ(refused.out, "");
  }
  // Missing parts are usage errors of the parser.
  EXPECT_EQ(exitCode(cli({"settings", "set", "mtu"})), 2);
  EXPECT_EQ(exitCode(cli({"settings", "set"})), 2);
  EXPECT_EQ(exitCode(cli({"settings", "get", "mtu", "dns"})), 2);

  const korvanta::app::AppSettings settings = stored();
  EXPECT_EQ(settings.mtu, 1400);
  EXPECT_EQ(settings.dns, "8.8.8.8,9.9.9.9");
  EXPECT_TRUE(settings.bypassLan);
  // Compares the complete settings with the defaults plus the one accepted change, which also
  // covers fields that the lines above do not name.
  EXPECT_EQ(settings, korvanta::app::AppSettings::defaults().copyWith({.mtu = 1400}))
      << "no refusal stored anything";

  const auto help = cli({"settings", "--help"});
  EXPECT_EQ(exitCode(help), 0);
  for (const char* key : {"bypass-china", "connect-mode", "latency-mode", "latency-test-url"})
    EXPECT_NE(help.out.find(key), std::string::npos) << key << "\n" << help.out;
}

}  // namespace

// With English chosen, every command speaks English from its first line: those that only
// read the store as well as those that start the app; back to Chinese likewise.
TEST_F(CliSettingsTest, TheChosenLanguageIsTheLanguageOfEveryCommand) {
  const auto chosen = cli({"settings", "set", "language", "en"});
  ASSERT_EQ(exitCode(chosen), 0) << chosen.describe();
  // One accepted and one refused command, so that both output streams are checked for their
  // language.
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } english[] = {
      {{"settings", "set", "mtu", "1300"}, "Saved: mtu = 1300\n", ""},
      {{"settings", "set", "mtu", "99999"}, "", "MTU must be between 1280 and 1440\n"},
  };
  for (const auto& c : english) {
    const auto run = cli(c.args);
    EXPECT_EQ(run.out, c.out) << run.describe();
    EXPECT_EQ(run.err, c.err) << run.describe();
  }
  const auto status = cli({"status"});
  EXPECT_NE(status.out.find("Not signed in"), std::string::npos) << status.describe();

  ASSERT_EQ(exitCode(cli({"settings", "set", "language", "zh"})), 0);
  // The same refusal as in the table above, from the same store, now in the other language.
  EXPECT_EQ(cli({"settings", "set", "mtu", "99999"}).err, "MTU 必须在 1280 到 1440 之间\n");
  EXPECT_NE(cli({"status"}).out.find("未登录"), std::string::npos);
}
