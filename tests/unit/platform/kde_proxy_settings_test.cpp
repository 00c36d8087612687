/*
 * Drives LinuxProxySettings as in a KDE session, with kioslaverc in a temporary folder as the
 * state under test, and compares the file's text before and after the calls. apply writes manual
 * proxy entries, snapshot records what the file held, and restore puts a snapshot back, so the
 * snapshot has to be taken before the first apply. kProxyOffSnapshot goes through the same restore
 * to switch proxies off. The last test leaves KDE and checks that nothing is written on desktops
 * without support.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "runner/platform/linux/proxy_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/scoped_env.h"

namespace korvanta {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

// The SOCKS host and port come first, then the HTTP pair, which is also used for HTTPS.
const ProxyEndpoints kDefaults{"127.0.0.1", 10808, "127.0.0.1", 10809};

// A KDE session whose configuration folder is the test's own; no session bus is reachable.
class KdeProxySettingsTest : public ::testing::Test {
 protected:
  // proxy_ is already constructed when this body runs, so the tests rely on LinuxProxySettings
  // reading the environment when its methods are called, not in its constructor.
  KdeProxySettingsTest() {
    env_.set("XDG_CURRENT_DESKTOP", "KDE");
    env_.set("XDG_CONFIG_HOME", config_.path().string());
    env_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (config_ / "no-bus").string());
  }
  fs::path file() const { return config_ / "kioslaverc"; }

  TempDir config_;
  test::ScopedEnv env_;
  LinuxProxySettings proxy_;
};

// The proxy group stands between two others, so new entries must go in before the blank line that
// ends it and not at the end of the file.
constexpr const char* kUserFile =
    "# written by hand\n"
    "[Cache Settings]\n"
    "MaxCacheSize=5120\n"
    "\n"
    "[Proxy Settings]\n"
    "NoProxyFor=localhost,127.0.0.1\n"
    "ReversedException=false\n"
    "\n"
    "[$Version]\n"
    "update_info=kioslave.upd:kioslave-5.0\n";

TEST_F(KdeProxySettingsTest, ApplySwitchesToManualProxiesAndKeepsEverythingElse) {
  writeFile(file(), kUserFile);
  // Set explicitly so that the umask of whoever runs the tests does not matter. Replacing the file
  // with a newly made one must carry this mode over.
  ASSERT_TRUE(::chmod(file().c_str(), 0644) == 0);
  EXPECT_TRUE(proxy_.available());
  ASSERT_TRUE(proxy_.apply(kDefaults));
  EXPECT_EQ(readFile(file()),
            "# written by hand\n"
            "[Cache Settings]\n"
            "MaxCacheSize=5120\n"
            "\n"
            "[Proxy Settings]\n"
            "NoProxyFor=localhost,127.0.0.1\n"
            "ReversedException=false\n"
            "ProxyType=1\n"
            "httpProxy=http://127.0.0.1 10809\n"
            "httpsProxy=http://127.0.0.1 10809\n"
            "socksProxy=socks://127.0.0.1 10808\n"
            "\n"
            "[$Version]\n"
            "update_info=kioslave.upd:kioslave-5.0\n");
  struct stat info {};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u) << "the file's mode was not kept";
}

TEST_F(KdeProxySettingsTest, ApplyRewritesExistingEntriesInPlace) {
  writeFile(file(),
            "[Proxy Settings]\n"
            "ProxyType=2\n"
            "socksProxy=socks://10.0.0.1 1080\n"
            "Proxy Config Script=http://wpad/wpad.dat\n");
  ASSERT_TRUE(proxy_.apply({"::1", 1080, "proxy.local", 3128}));
  EXPECT_EQ(readFile(file()),
            "[Proxy Settings]\n"
            "ProxyType=1\n"
            "socksProxy=socks://[::1] 1080\n"
            "Proxy Config Script=http://wpad/wpad.dat\n"
            "httpProxy=http://proxy.local 3128\n"
            "httpsProxy=http://proxy.local 3128\n");
}

TEST_F(KdeProxySettingsTest, RestorePutsBackExactlyWhatWasThere) {
  const struct {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file at all
  } cases[] = {
      {"no file", std::nullopt},
      {"other groups only", "[Cache Settings]\nMaxCacheSize=5120\n"},
      {"user proxy settings",
       "[Proxy Settings]\nProxyType=2\nProxy Config Script=http://wpad/wpad.dat\n"
       "NoProxyFor=.lan\nhttpProxy=http://10.0.0.1 3128\n\n[Other]\nkey=value\n"},
      {"group in the middle", std::string(kUserFile)},
      {"empty group at the end", "[A]\nx=1\n\n[Proxy Settings]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file());
    if (c.before) writeFile(file(), *c.before);
    const auto snapshot = proxy_.snapshot();
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(proxy_.apply(kDefaults));
    // The snapshot is older than both changes, so restoring must lead back to the user's file and
    // not to the result of the first apply.
    ASSERT_TRUE(proxy_.apply({"127.0.0.2", 1, "127.0.0.3", 2}));
    ASSERT_TRUE(proxy_.restore(*snapshot));
    // The snapshot also records that there was no file, so the one apply created has to be
    // deleted, not left empty.
    if (!c.before) {
      EXPECT_FALSE(fs::exists(file()));
    } else if (std::string(c.name) == "empty group at the end") {
      // An emptied group goes with the entries; the user's own empty header is no loss.
      EXPECT_EQ(readFile(file()), "[A]\nx=1\n");
    } else {
      EXPECT_EQ(readFile(file()), *c.before);
    }
  }
}

TEST_F(KdeProxySettingsTest, RestoreKeepsChangesMadeMeanwhileOutsideTheProxyEntries) {
  writeFile(file(), "[Proxy Settings]\nProxyType=0\n");
  const auto snapshot = proxy_.snapshot();
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(proxy_.apply(kDefaults));
  // Stands for another program writing between apply and restore. Restore therefore has to edit
  // the proxy entries in the current file; writing back the old text would lose this group.
  writeFile(file(), readFile(file()) + "\n[Added Later]\nkept=yes\n");
  ASSERT_TRUE(proxy_.restore(*snapshot));
  EXPECT_EQ(readFile(file()), "[Proxy Settings]\nProxyType=0\n\n[Added Later]\nkept=yes\n");
}

TEST_F(KdeProxySettingsTest, RefusesBadEndpointsAndBadSnapshotsWithoutWriting) {
  writeFile(file(), kUserFile);
  // A line break in a host would start a new line in the file, and a space is what separates host
  // from port there. The bad ports, 0 and 65536, lie just outside the valid range.
  const ProxyEndpoints badEndpoints[] = {
      {"127.0.0.1\n[Injected]", 10808, "127.0.0.1", 10809},
      {"127.0.0.1", 10808, "host with space", 10809},
      {"", 10808, "127.0.0.1", 10809},
      {"127.0.0.1", 0, "127.0.0.1", 10809},
      {"127.0.0.1", 10808, "127.0.0.1", 65536},
  };
  for (const auto& endpoints : badEndpoints) {
    SCOPED_TRACE(endpoints.socksHost + " " + endpoints.httpHost);
    EXPECT_FALSE(proxy_.apply(endpoints));
  }

  const auto good = proxy_.snapshot();
  ASSERT_TRUE(good);
  // The fifth snapshot lacks most of the keys, since an entry that was absent has to be given as
  // null. The last one names all six, so only the line break in its value is wrong.
  const std::string badSnapshots[] = {
      "not json",
      "[]",
      R"({"desktop":"gnome","values":{}})",
      R"({"desktop":"kde","fileExisted":true})",
      R"({"desktop":"kde","fileExisted":true,"values":{"ProxyType":"1"}})",
      R"({"desktop":"kde","fileExisted":"yes","values":{}})",
      R"({"desktop":7})",
      // a value that would break out of its line
      R"({"desktop":"kde","fileExisted":true,"values":{"ProxyType":"1\n[X]","httpProxy":null,)"
      R"("httpsProxy":null,"socksProxy":null,"NoProxyFor":null,"Proxy Config Script":null}})",
  };
  for (const auto& snapshot : badSnapshots) {
    SCOPED_TRACE(snapshot);
    EXPECT_FALSE(proxy_.restore(snapshot));
  }
  // One comparison after all the attempts is enough, because none of them may write.
  EXPECT_EQ(readFile(file()), kUserFile);
}

TEST_F(KdeProxySettingsTest, TheProxyOffSnapshotSwitchesOffAndDropsTheOtherEntries) {
  // NoProxyFor and the config script are dropped here although apply leaves them alone.
  // ReversedException is not among the managed entries and stays. Without a file, one is created
  // to hold ProxyType=0.
  const struct {
    const char* name;
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {"no file", std::nullopt, "[Proxy Settings]\nProxyType=0\n"},
      {"the user's proxy settings",
       "[A]\nx=1\n\n[Proxy Settings]\nProxyType=2\nProxy Config Script=http://wpad/wpad.dat\n"
       "NoProxyFor=.lan\nReversedException=false\nhttpProxy=http://10.0.0.1 3128\n"
       "httpsProxy=http://10.0.0.1 3128\nsocksProxy=socks://10.0.0.1 1080\n",
       "[A]\nx=1\n\n[Proxy Settings]\nProxyType=0\nReversedException=false\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file());
    if (c.before) writeFile(file(), *c.before);
    ASSERT_TRUE(proxy_.restore(std::string(kProxyOffSnapshot)));
    EXPECT_EQ(readFile(file()), c.after);
  }
}

TEST(ProxySettingsDesktopTest, NoKnownDesktopMeansNothingToChange) {
  for (const std::optional<std::string>& desktop :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("XFCE"), std::optional<std::string>("LXQt:sway")}) {
    SCOPED_TRACE(desktop.value_or("(unset)"));
    TempDir config;
    test::ScopedEnv env;
    env.set("XDG_CURRENT_DESKTOP", desktop);
    env.set("XDG_CONFIG_HOME", config.path().string());
    LinuxProxySettings proxy;
    EXPECT_FALSE(proxy.available());
    EXPECT_EQ(proxy.snapshot(), std::nullopt);
    EXPECT_FALSE(proxy.apply(kDefaults));
    EXPECT_TRUE(fs::is_empty(config.path())) << "something was written";
  }
}

}  // namespace
}  // namespace korvanta
