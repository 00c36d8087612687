#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runner/platform/linux/proxy_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/scoped_env.h"

namespace korvanta {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;
using Groups = std::map<std::string, std::map<std::string, std::string>>;

// The user's settings as GLib's keyfile backend stores them, before any test runs.
constexpr const char* kUserKeyfile =
    "[org/gnome/desktop/interface]\n"
    "clock-format='24h'\n"
    "\n"
    "[system/proxy]\n"
    "mode='auto'\n"
    "autoconfig-url='http://wpad.lan/proxy.pac'\n"
    "ignore-hosts=['localhost', '10.0.0.0/8']\n"
    "\n"
    "[system/proxy/http]\n"
    "host='proxy.lan'\n"
    "port=3128\n"
    "enabled=true\n";

// Groups with their keys; empty groups (left behind by resets) are not counted.
Groups parseKeyfile(const std::string& text) {
  Groups groups;
  std::string group;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      group = line.substr(1, line.size() - 2);
      continue;
    }
    const auto equals = line.find('=');
    if (equals != std::string::npos) groups[group][line.substr(0, equals)] = line.substr(equals + 1);
  }
  return groups;
}

// GLib picks its settings backend and configuration folder once per process, so the
// whole suite shares one keyfile in one temporary folder, set up before GLib is used.
class GnomeProxySettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TempDir>();
    env_ = std::make_unique<test::ScopedEnv>();
    env_->set("GSETTINGS_BACKEND", "keyfile");
    env_->set("XDG_CONFIG_HOME", folder_->path().string());
    fs::create_directories(keyfile().parent_path());
    writeFile(keyfile(), kUserKeyfile);
  }
  static void TearDownTestSuite() {
    env_.reset();
    folder_.reset();
  }
  void SetUp() override { desktop_.set("XDG_CURRENT_DESKTOP", "GNOME"); }

  static fs::path keyfile() { return folder_->path() / "glib-2.0" / "settings" / "keyfile"; }
  static Groups stored() { return parseKeyfile(readFile(keyfile())); }

  static inline std::unique_ptr<TempDir> folder_;
  static inline std::unique_ptr<test::ScopedEnv> env_;
  test::ScopedEnv desktop_;
  LinuxProxySettings proxy_;
};

TEST_F(GnomeProxySettingsTest, DesktopsBuiltOnGnomeUseItsSettings) {
  for (const char* desktop : {"GNOME", "ubuntu:GNOME", "X-Cinnamon", "Budgie:GNOME", "Unity"}) {
    SCOPED_TRACE(desktop);
    test::ScopedEnv env;
    env.set("XDG_CURRENT_DESKTOP", desktop);
    EXPECT_TRUE(proxy_.available());
    const auto snapshot = proxy_.snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(nlohmann::json::parse(*snapshot).at("desktop"), "gnome");
  }
}

TEST_F(GnomeProxySettingsTest, ApplySwitchesToManualProxiesAndLeavesTheRest) {
  const Groups before = stored();
  const auto snapshot = proxy_.snapshot();
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(proxy_.apply({"127.0.0.1", 10808, "127.0.0.2", 10809}));

  Groups expected = before;
  expected["system/proxy"]["mode"] = "'manual'";
  expected["system/proxy/socks"] = {{"host", "'127.0.0.1'"}, {"port", "10808"}};
  expected["system/proxy/http"]["host"] = "'127.0.0.2'";
  expected["system/proxy/http"]["port"] = "10809";
  expected["system/proxy/https"] = {{"host", "'127.0.0.2'"}, {"port", "10809"}};
  EXPECT_EQ(stored(), expected);

  ASSERT_TRUE(proxy_.restore(*snapshot));
}

TEST_F(GnomeProxySettingsTest, RestorePutsBackTheUsersValuesAndResetsTheOthers) {
  const Groups before = stored();
  ASSERT_EQ(before.at("system/proxy").at("mode"), "'auto'");
  const auto snapshot = proxy_.snapshot();
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(proxy_.apply({"127.0.0.1", 10808, "127.0.0.1", 10809}));
  ASSERT_TRUE(proxy_.apply({"10.0.0.9", 1, "10.0.0.9", 2}));
  ASSERT_NE(stored(), before);
  ASSERT_TRUE(proxy_.restore(*snapshot));
  // socks and https had no values of the user's: they are gone again, not set to defaults.
  EXPECT_EQ(stored(), before);
}

TEST_F(GnomeProxySettingsTest, TheProxyOffSnapshotSwitchesOffAndResetsTheProxyKeys) {
  const Groups before = stored();
  const auto snapshot = proxy_.snapshot();
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(proxy_.apply({"127.0.0.1", 10808, "127.0.0.1", 10809}));
  ASSERT_TRUE(proxy_.restore(std::string(kProxyOffSnapshot)));

  Groups expected = before;
  expected["system/proxy"] = {{"mode", "'none'"}};
  expected["system/proxy/http"] = {{"enabled", "true"}};  // not a key of ours
  EXPECT_EQ(stored(), expected);

  ASSERT_TRUE(proxy_.restore(*snapshot));
  EXPECT_EQ(stored(), before);
}

TEST_F(GnomeProxySettingsTest, RefusesBadSnapshotsWithoutWriting) {
  const auto good = proxy_.snapshot();
  ASSERT_TRUE(good);
  const nlohmann::json original = nlohmann::json::parse(*good);
  auto edited = [&](const std::string& key, const nlohmann::json& value) {
    nlohmann::json copy = original;
    if (value.is_discarded()) copy["values"].erase(key);
    else copy["values"][key] = value;
    return copy.dump();
  };
  const std::string badSnapshots[] = {
      "{",
      R"({"desktop":"kde","fileExisted":true,"values":{}})",
      edited("mode", "'bogus'"),            // outside the enumeration
      edited("socks.port", "'10808'"),      // a text where a number belongs
      edited("ignore-hosts", "'one'"),      // not a list
      edited("http.host", 42),              // not variant text at all
      edited("mode", nlohmann::json(nlohmann::json::value_t::discarded)),  // missing
  };
  const std::string keyfileBefore = readFile(keyfile());
  for (const auto& snapshot : badSnapshots) {
    SCOPED_TRACE(snapshot);
    EXPECT_FALSE(proxy_.restore(snapshot));
  }
  EXPECT_EQ(readFile(keyfile()), keyfileBefore);
}

// GLib's in-memory fallback (no dconf) would take the change and lose it. GLib keeps its
// first choice of backend for the life of the process, so this runs in a fresh one.
TEST(GnomeProxySettingsFallbackTest, SettingsThatWouldNotLastCountAsUnavailable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        LinuxProxySettings proxy;
        const bool refused = !proxy.available() && !proxy.snapshot() &&
                             !proxy.apply({"127.0.0.1", 10808, "127.0.0.1", 10809});
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvanta
