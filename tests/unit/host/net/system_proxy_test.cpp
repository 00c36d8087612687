/*
 * Follows the desktop proxy settings through being switched, restored and recovered after a run
 * that ended early, with the desktop and the disk both held in memory. SetSystemProxy saves the
 * user's settings to a backup file before it points the desktop at the local ports, and
 * ClearSystemProxy puts them back and removes the file. A later object deals with a file left
 * behind, either by restoring it at once or by adopting it as its own backup. Tests share the
 * fixture's desktop and file store between several SystemProxy objects to play successive runs of
 * the program.
 */
#include "runner/net/system_proxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runner/platform/fake/fake_file_store.h"
#include "runner/platform/fake/fake_proxy_settings.h"

namespace korvanta {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

class SystemProxyTest : public ::testing::Test {
 protected:
  // Runs anew for each test. desktop_.current is a copy, so userSettings_ stays unchanged as the
  // yardstick for what a restore must bring back.
  SystemProxyTest() {
    // The user's own settings: a manual HTTP proxy with a bypass list, no script.
    userSettings_.mode = DesktopProxy::Mode::Manual;
    userSettings_.httpHost = "10.0.0.1";
    userSettings_.httpPort = 3128;
    userSettings_.ignoreHosts = "localhost,*.corp";
    desktop_.current = userSettings_;
    // The folder has to exist before a backup can be written into it; a path below a missing
    // folder makes the switch fail.
    files_.addFolder(folder_);
  }

  // SOCKS host and port come first, then HTTP host and port.
  bool setDefaults(SystemProxy& proxy) {
    return proxy.SetSystemProxy("127.0.0.1", 10808, "127.0.0.1", 10809);
  }

  // A missing file reads as empty text here, so a test that needs real content must check for
  // that.
  std::string fileText(const fs::path& file) const { return files_.content(file).value_or(""); }

  FakeFileStore files_;
  // Must stay declared before backupFile_, whose initializer reads it, because members are
  // initialized in declaration order.
  const fs::path folder_ = "/in-memory/private";
  const fs::path backupFile_ = folder_ / "proxy-backup";
  DesktopProxy userSettings_;
  FakeProxySettings desktop_;
};

TEST_F(SystemProxyTest, SetPointsTheDesktopAtTheLocalInbounds) {
  SystemProxy proxy(desktop_, files_, backupFile_);
  ASSERT_TRUE(setDefaults(proxy));
  EXPECT_TRUE(proxy.backupTaken());
  EXPECT_EQ(desktop_.current.mode, DesktopProxy::Mode::Manual);
  EXPECT_EQ(desktop_.current.socksHost, "127.0.0.1");
  EXPECT_EQ(desktop_.current.socksPort, 10808);
  EXPECT_EQ(desktop_.current.httpHost, "127.0.0.1");
  EXPECT_EQ(desktop_.current.httpPort, 10809);
  // The bypass list is the user's own and survives the switch; just the mode and the endpoints
  // change.
  EXPECT_EQ(desktop_.current.ignoreHosts, userSettings_.ignoreHosts);

  ASSERT_TRUE(files_.exists(backupFile_));
  // The backup holds the user's settings, so it has to be created as a private file.
  EXPECT_TRUE(files_.isPrivate(backupFile_));
}

// The second switch must not take a snapshot, since by then the desktop shows the proxy's own
// values and a restore would bring those back.
TEST_F(SystemProxyTest, SetSetClearRestoresTheSettingsFromBeforeTheFirstSet) {
  SystemProxy proxy(desktop_, files_, backupFile_);
  ASSERT_TRUE(setDefaults(proxy));
  ASSERT_TRUE(proxy.SetSystemProxy("127.0.0.1", 20808, "127.0.0.1", 20809));
  // One snapshot for two switches: an existing backup is kept as it is.
  EXPECT_EQ(desktop_.snapshotCalls, 1);
  EXPECT_EQ(desktop_.current.socksPort, 20808);

  EXPECT_TRUE(proxy.ClearSystemProxy());
  EXPECT_EQ(desktop_.current, userSettings_);
  EXPECT_FALSE(proxy.backupTaken());
  EXPECT_FALSE(files_.exists(backupFile_));

  // A new round takes a new backup.
  desktop_.current.ignoreHosts = "changed by the user";
  ASSERT_TRUE(setDefaults(proxy));
  EXPECT_TRUE(proxy.ClearSystemProxy());
  EXPECT_EQ(desktop_.current.ignoreHosts, "changed by the user");
  EXPECT_EQ(desktop_.current.mode, DesktopProxy::Mode::Manual);
}

// Here the user relies on a script instead of a manual proxy. Its URL stays in place during the
// switch, and clearing brings back the whole record, including the Auto mode.
TEST_F(SystemProxyTest, ConfigurationScriptIsKeptWhileTheProxyIsOn) {
  userSettings_ = DesktopProxy{};
  userSettings_.mode = DesktopProxy::Mode::Auto;
  userSettings_.autoConfigUrl = "http://wpad.corp/proxy.pac";
  desktop_.current = userSettings_;
  SystemProxy proxy(desktop_, files_, backupFile_);
  ASSERT_TRUE(setDefaults(proxy));
  EXPECT_EQ(desktop_.current.autoConfigUrl, "http://wpad.corp/proxy.pac");
  ASSERT_TRUE(proxy.ClearSystemProxy());
  EXPECT_EQ(desktop_.current, userSettings_);
}

// Having nothing to undo counts as success, so callers can clear without tracking whether the
// proxy was ever set.
TEST_F(SystemProxyTest, ClearWithoutSetTouchesNothing) {
  SystemProxy proxy(desktop_, files_, backupFile_);
  EXPECT_TRUE(proxy.ClearSystemProxy());
  EXPECT_THAT(desktop_.restoredSnapshots, IsEmpty());
  EXPECT_EQ(desktop_.current, userSettings_);
  EXPECT_FALSE(files_.exists(backupFile_));
}

// Availability is checked before anything else, so neither a snapshot nor an apply reaches the
// desktop and no backup is left to restore later.
TEST_F(SystemProxyTest, DesktopWithoutKnownSettingsRefusesWithoutBackup) {
  desktop_.isAvailable = false;
  SystemProxy proxy(desktop_, files_, backupFile_);
  EXPECT_FALSE(setDefaults(proxy));
  EXPECT_FALSE(proxy.backupTaken());
  EXPECT_EQ(desktop_.snapshotCalls, 0);
  EXPECT_EQ(desktop_.applyCalls, 0);
  EXPECT_FALSE(files_.exists(backupFile_));
  EXPECT_TRUE(proxy.ClearSystemProxy());
  EXPECT_THAT(desktop_.restoredSnapshots, IsEmpty());
}

// The switch goes ahead even though the settings cannot be read. The backup then holds
// kProxyOffSnapshot, so clearing ends with the proxy off, not with the user's manual proxy.
TEST_F(SystemProxyTest, UnreadableSettingsAreBackedUpAsProxyOff) {
  desktop_.failSnapshot = true;
  SystemProxy proxy(desktop_, files_, backupFile_);
  ASSERT_TRUE(setDefaults(proxy));
  ASSERT_TRUE(proxy.ClearSystemProxy());
  EXPECT_THAT(desktop_.restoredSnapshots, ElementsAre(std::string(kProxyOffSnapshot)));
  EXPECT_EQ(desktop_.current, DesktopProxy{});
}

// If the program ends between the two steps, the file is already there for the next start. Both
// halves break one step and look at what the other left behind.
TEST_F(SystemProxyTest, BackupIsOnDiskBeforeTheDesktopChanges) {
  {
    SCOPED_TRACE("switch refused: the backup stays for clear");
    desktop_.failApply = true;
    SystemProxy proxy(desktop_, files_, backupFile_);
    EXPECT_FALSE(setDefaults(proxy));
    EXPECT_TRUE(proxy.backupTaken());
    EXPECT_TRUE(files_.exists(backupFile_));
    desktop_.failApply = false;
    // The refused switch may have changed part of the settings, so a clear still restores the
    // backup.
    EXPECT_TRUE(proxy.ClearSystemProxy());
    EXPECT_EQ(desktop_.current, userSettings_);
  }
  {
    SCOPED_TRACE("backup cannot be written: nothing changes");
    SystemProxy proxy(desktop_, files_, folder_ / "missing-folder" / "proxy-backup");
    EXPECT_FALSE(setDefaults(proxy));
    EXPECT_FALSE(proxy.backupTaken());
    // The fake counts refused applies too, but not restores: the clear in the first half did not
    // raise the number.
    EXPECT_EQ(desktop_.applyCalls, 1);  // only the refused switch above
    EXPECT_EQ(desktop_.current, userSettings_);
  }
}

// The file is removed only after a restore that worked, as it is the sole copy of the user's
// settings.
TEST_F(SystemProxyTest, FailedRestoreKeepsTheBackupForAnotherTry) {
  SystemProxy proxy(desktop_, files_, backupFile_);
  ASSERT_TRUE(setDefaults(proxy));
  desktop_.failRestore = true;
  EXPECT_FALSE(proxy.ClearSystemProxy());
  EXPECT_TRUE(proxy.backupTaken());
  EXPECT_TRUE(files_.exists(backupFile_));

  desktop_.failRestore = false;
  EXPECT_TRUE(proxy.ClearSystemProxy());
  EXPECT_EQ(desktop_.current, userSettings_);
  EXPECT_FALSE(files_.exists(backupFile_));
}

TEST_F(SystemProxyTest, NextStartRestoresTheBackupOfACrashedRun) {
  {
    SystemProxy crashed(desktop_, files_, backupFile_);
    ASSERT_TRUE(setDefaults(crashed));
  }  // ends without a clear; the desktop still points at the dead inbounds
  // Guards the scenario: destroying the object must not restore anything, or the rest of the test
  // would prove nothing.
  ASSERT_NE(desktop_.current, userSettings_);

  SystemProxy next(desktop_, files_, backupFile_);
  EXPECT_TRUE(next.RestoreLeftoverBackup());
  EXPECT_EQ(desktop_.current, userSettings_);
  EXPECT_FALSE(files_.exists(backupFile_));
  EXPECT_FALSE(next.backupTaken());

  // Emptied so that the check below sees just what the second call does.
  desktop_.restoredSnapshots.clear();
  EXPECT_TRUE(next.RestoreLeftoverBackup()) << "nothing left";
  EXPECT_THAT(desktop_.restoredSnapshots, IsEmpty());
}

// The failed restore leaves the object holding the old file as its backup, so the following switch
// takes no snapshot and the clear brings back the settings from before the crash.
TEST_F(SystemProxyTest, LeftoverThatCannotBeRestoredYetIsKeptAsTheBackup) {
  {
    SystemProxy crashed(desktop_, files_, backupFile_);
    ASSERT_TRUE(setDefaults(crashed));
  }
  desktop_.failRestore = true;
  SystemProxy next(desktop_, files_, backupFile_);
  EXPECT_FALSE(next.RestoreLeftoverBackup());
  EXPECT_TRUE(files_.exists(backupFile_));

  // A new switch must not take the still-switched settings as the user's own.
  desktop_.failRestore = false;
  ASSERT_TRUE(setDefaults(next));
  EXPECT_EQ(desktop_.snapshotCalls, 1);  // only the crashed run's
  ASSERT_TRUE(next.ClearSystemProxy());
  EXPECT_EQ(desktop_.current, userSettings_);
}

// Adopting is for a run that finds the proxy possibly still in use: the object takes over the file
// but leaves the desktop switched until it is told to clear.
TEST_F(SystemProxyTest, AnAdoptedLeftoverIsKeptBySetAndPutBackByClear) {
  {
    SystemProxy earlier(desktop_, files_, backupFile_);
    ASSERT_TRUE(setDefaults(earlier));
  }  // the run that switched ends; its connection may still be up
  const DesktopProxy switched = desktop_.current;
  ASSERT_NE(switched, userSettings_);

  SystemProxy next(desktop_, files_, backupFile_);
  EXPECT_TRUE(next.AdoptLeftoverBackup());
  EXPECT_EQ(desktop_.current, switched) << "adopting changes nothing on the desktop";
  EXPECT_THAT(desktop_.restoredSnapshots, IsEmpty());
  EXPECT_TRUE(next.backupTaken());
  EXPECT_TRUE(files_.exists(backupFile_));

  // A switch must not take the proxy-on settings as the user's own.
  ASSERT_TRUE(setDefaults(next));
  EXPECT_EQ(desktop_.snapshotCalls, 1);  // only the earlier run's
  ASSERT_TRUE(next.ClearSystemProxy());
  EXPECT_EQ(desktop_.current, userSettings_);
  EXPECT_FALSE(files_.exists(backupFile_));

  // With no file present adopting succeeds too, but the object then holds no backup, and its next
  // switch would take a fresh one.
  SystemProxy clean(desktop_, files_, backupFile_);
  EXPECT_TRUE(clean.AdoptLeftoverBackup()) << "nothing left";
  EXPECT_FALSE(clean.backupTaken());
}

// A backup is used whole or not at all. Content that fails the check is renamed to ".corrupt",
// which keeps it for inspection and frees the path for a new backup, and the call reports failure
// without touching the desktop.
TEST_F(SystemProxyTest, DamagedBackupIsMovedAsideAndNotTrusted) {
  std::string valid;
  {
    SystemProxy crashed(desktop_, files_, backupFile_);
    ASSERT_TRUE(setDefaults(crashed));
    // Real content written by a switch is the base for the damaged variants, so each differs from
    // a valid backup in one way.
    valid = fileText(backupFile_);
  }
  ASSERT_FALSE(valid.empty());
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"empty", ""},
      {"garbage", "ProxyEnable=1"},
      {"truncated", valid.substr(0, valid.size() - 1)},
      {"longer than recorded", valid + "x"},
      {"cut inside the header", valid.substr(0, 10)},
      {"larger than a backup can be", valid + std::string(1 << 20, 'x')},
  };
  const fs::path aside = backupFile_.string() + ".corrupt";
  // Restoring and adopting must judge a file alike, so both go through the same six rows.
  for (const bool adopt : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (adopt ? ", adopted" : ", restored"));
      files_.addFile(backupFile_, c.content);
      desktop_.restoredSnapshots.clear();
      SystemProxy next(desktop_, files_, backupFile_);
      EXPECT_FALSE(adopt ? next.AdoptLeftoverBackup() : next.RestoreLeftoverBackup());
      EXPECT_THAT(desktop_.restoredSnapshots, IsEmpty());
      EXPECT_FALSE(files_.exists(backupFile_));
      // The name aside is reused in each round, so this also shows that a newer damaged file
      // replaces the one moved there before.
      EXPECT_EQ(files_.content(aside), c.content);
      EXPECT_FALSE(next.backupTaken());
    }
  }

  {
    SCOPED_TRACE("a file that cannot be read");
    files_.addFile(backupFile_, valid);
    // Just reading is broken; the file can still be renamed, and its content arrives unchanged
    // under the new name.
    files_.failReads(backupFile_);
    SystemProxy next(desktop_, files_, backupFile_);
    EXPECT_FALSE(next.RestoreLeftoverBackup());
    EXPECT_FALSE(files_.exists(backupFile_));
    EXPECT_EQ(files_.content(aside), valid);
  }
  {
    SCOPED_TRACE("a folder in place of the file");
    files_.addFolder(backupFile_);
    // The previous block left a file under this name. Removing it means a folder found there can
    // only come from the move.
    files_.remove(aside);
    SystemProxy next(desktop_, files_, backupFile_);
    EXPECT_FALSE(next.RestoreLeftoverBackup());
    EXPECT_TRUE(files_.hasFolder(aside));
  }
}

}  // namespace
}  // namespace korvanta
