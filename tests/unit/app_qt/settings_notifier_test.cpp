/*
 * Checks that the settings holder publishes a change first and stores it afterwards. The tests
 * start from one stored record, change it through the notifier and compare the state that
 * listeners see, the record that storage gives back and the text in the preferences file. Theme
 * and selected server are written twice, under a key of their own and inside the whole record, and
 * both places are checked. A write that fails is covered too: the new state stays published while
 * the stored record stays old.
 */
#include "app/state/settings_notifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/storage/preferences_store.h"
#include "tests/support/temp_dir.h"

namespace korvanta::app {
namespace {

namespace fs = std::filesystem;

class SettingsNotifierTest : public ::testing::Test {
 protected:
  // Also called by hand between the cases of one test: it opens the same file again and overwrites
  // the record, so it has to work more than once on one fixture.
  void SetUp() override {
    storage_.init(file());
    AppSettings stored;
    stored.themeMode = "light";
    stored.selectedServerId = "old-node";
    stored.mtu = 1400;
    storage_.saveSettings(stored);
  }

  fs::path file() const { return dir_ / "preferences.json"; }

  // What the file holds under `key` once everything is written.
  std::optional<std::string> storedText(const std::string& key) {
    // Writes may still be pending, so they are flushed first. A second store is then opened on the
    // file, which shows what was written and not what the first one holds in memory.
    storage_.flush();
    return PreferencesStore(file()).get(key);
  }

  test_support::TempDir dir_;
  LocalStorage storage_;
};

TEST_F(SettingsNotifierTest, StartsFromTheStoredSettings) {
  SettingsNotifier notifier(storage_);
  EXPECT_EQ(notifier.state().themeMode, "light");
  EXPECT_EQ(notifier.state().mtu, 1400);
}

// Each change reaches listeners before anything is written: a listener that reads storage
// sees the old stored record together with the new state.
TEST_F(SettingsNotifierTest, PublishesBeforePersisting) {
  // Starts from the stored record and differs from it in two fields, so the listener can tell old
  // from new by autoConnect: true in the state, false in storage.
  AppSettings replaced = storage_.loadSettings();
  replaced.autoConnect = true;
  replaced.vpnProtocolFamily = VpnProtocolFamily::openvpn;

  struct Case {
    const char* name;
    std::function<void(SettingsNotifier&)> change;
    std::function<void(const AppSettings& state, const AppSettings& stored)> inListener;
  };
  const std::vector<Case> cases = {
      {"setTheme", [](SettingsNotifier& n) { n.setTheme("dark"); },
       [](const AppSettings& state, const AppSettings& stored) {
         EXPECT_EQ(state.themeMode, "dark");
         EXPECT_EQ(stored.themeMode, "light");
       }},
      {"selectServer", [](SettingsNotifier& n) { n.selectServer("new-node"); },
       [](const AppSettings& state, const AppSettings& stored) {
         EXPECT_EQ(state.selectedServerId, "new-node");
         EXPECT_EQ(stored.selectedServerId, "old-node");
       }},
      {"update", [&](SettingsNotifier& n) { n.update(replaced); },
       [](const AppSettings& state, const AppSettings& stored) {
         EXPECT_TRUE(state.autoConnect);
         EXPECT_EQ(state.vpnProtocolFamily, VpnProtocolFamily::openvpn);
         EXPECT_FALSE(stored.autoConnect);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // the same stored record before every change
    // Made after the record is reset, because the notifier takes its starting state from storage
    // when it is built.
    SettingsNotifier notifier(storage_);
    int emitted = 0;
    // The listener runs inside the call that makes the change, so what it loads is the stored
    // record at the moment of publishing. Were the order reversed, it would already find the new
    // values there.
    QObject::connect(&notifier, &SettingsNotifier::stateChanged, [&] {
      ++emitted;
      c.inListener(notifier.state(), storage_.loadSettings());
    });
    c.change(notifier);
    // The count also proves that the listener ran; without it the checks inside could be skipped
    // unnoticed.
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(storage_.loadSettings().toMap(), notifier.state().toMap());  // then written
  }
}

// Both places have to agree after a change of theme. Mtu and server id are looked up as well,
// since the record is written whole and a partial one would lose them.
TEST_F(SettingsNotifierTest, SetThemeWritesTheThemeKeyAndTheRecord) {
  SettingsNotifier notifier(storage_);
  notifier.setTheme("dark");

  EXPECT_EQ(storedText("theme_mode"), "dark");
  const Json record = Json::parse(storedText("settings").value());
  EXPECT_EQ(record["themeMode"], "dark");
  EXPECT_EQ(record["selectedServerId"], "old-node");  // the rest of the record is kept
  EXPECT_EQ(record["mtu"], 1400);
}

TEST_F(SettingsNotifierTest, SelectServerWritesTheIdKeyAndTheRecord) {
  SettingsNotifier notifier(storage_);
  notifier.selectServer("1700000000000000-9f3a");

  EXPECT_EQ(storedText("selected_server_id"), "1700000000000000-9f3a");
  const Json record = Json::parse(storedText("settings").value());
  EXPECT_EQ(record["selectedServerId"], "1700000000000000-9f3a");
  EXPECT_EQ(record["themeMode"], "light");
}

TEST_F(SettingsNotifierTest, FailedWriteStillLeavesTheNewStatePublished) {
  SettingsNotifier notifier(storage_);
  int emitted = 0;
  QObject::connect(&notifier, &SettingsNotifier::stateChanged, [&] { ++emitted; });

  const std::string unwritable = "\xff";  // not UTF-8: the store refuses it
  // The byte 0xff cannot occur in UTF-8 text. The refusal reaches the caller as an exception, but
  // only after the state was published: listeners have heard of the change once and it is not
  // rolled back.
  EXPECT_THROW(notifier.setTheme(unwritable), std::invalid_argument);
  EXPECT_EQ(emitted, 1);
  EXPECT_EQ(notifier.state().themeMode, unwritable);
  EXPECT_EQ(storage_.loadSettings().themeMode, "light");
}

}  // namespace
}  // namespace korvanta::app
