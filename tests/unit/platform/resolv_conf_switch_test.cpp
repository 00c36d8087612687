// The resolver-file switch used for DNS when systemd-resolved is not running: every case
// works on a resolver file of its own in a temporary folder.
#include "runner/platform/linux/resolv_conf_switch.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/platform/linux/linux_network_config.h"
#include "tests/support/temp_dir.h"

namespace korvanta {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;
using ::testing::HasSubstr;

// Expected byte for byte at the top of each switched file, so a change of this text in the switch
// has to be made here as well.
constexpr const char* kHeader =
    "# Written by Korvanta while the tunnel is up; the previous file is restored on disconnect.\n";

// Everything about a path that a restore must bring back.
struct PathState {
  bool exists = false;
  bool symlink = false;
  std::string target;   // of a symlink
  std::string content;  // of a regular file
  mode_t mode = 0;      // of a regular file

  // Compares all fields, so two absent paths are equal, while an empty file and a missing one
  // differ in exists.
  friend bool operator==(const PathState&, const PathState&) = default;
  friend std::ostream& operator<<(std::ostream& out, const PathState& s) {
    if (!s.exists) return out << "<absent>";
    if (s.symlink) return out << "symlink -> " << s.target;
    // The mode is printed in octal, as in the test code, and the stream is then set back to
    // decimal for whatever follows.
    return out << "file mode " << std::oct << s.mode << std::dec << " content \"" << s.content << "\"";
  }
};

// Looks at the path without following a link. A path that lstat cannot read gives the default
// state, which means absent.
PathState stateOf(const fs::path& path) {
  PathState state;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return state;
  state.exists = true;
  if (S_ISLNK(info.st_mode)) {
    state.symlink = true;
    // Reads the text of the link, so this also works when the target does not exist.
    state.target = fs::read_symlink(path).string();
  } else {
    state.content = readFile(path);
    state.mode = info.st_mode & 07777;
  }
  return state;
}

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // The directory iterator promises no order, so the names are sorted to make comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

const IpAddress kCloudflare = IpAddress::v4(1, 1, 1, 1);
const IpAddress kQuad9 = IpAddress::v4(9, 9, 9, 9);

class ResolvConfSwitchTest : public ::testing::Test {
 protected:
  TempDir etc_{"korvanta-etc-"};
  TempDir state_{"korvanta-state-"};
  // Must stay below etc_: members are initialised in the order they are declared, and this path is
  // built from that folder.
  fs::path resolvConf_ = etc_ / "resolv.conf";

  // Each call gives a new object over the same two paths. What one switch leaves for the next is
  // on disk, so a second object can play the part of a later run.
  ResolvConfSwitch makeSwitch() const { return ResolvConfSwitch(resolvConf_, state_.path()); }
  SystemServiceSettings settings() const { return {state_.path(), resolvConf_}; }
  // The network layer with systemd-resolved reported absent, as on this machine.
  std::unique_ptr<NetworkConfig> makeNetworkConfig() const {
    // The probe that answers false sends DNS changes to the resolver file, whatever the test
    // machine is running.
    return createLinuxNetworkConfig(settings(), [] { return false; });
  }
};

struct OriginalCase {
  const char* name;
  std::function<void(const fs::path& folder, const fs::path& resolvConf)> prepare;
};

TEST_F(ResolvConfSwitchTest, SwitchThenRestorePutsBackTheOriginalExactly) {
  const OriginalCase cases[] = {
      {"file with odd bytes, no final newline, mode 0640",
       [](const fs::path&, const fs::path& file) {
         writeFile(file, std::string("search lan\nnameserver 192.168.1.1\n\xff\x00tail", 34));
         // 0640 differs from the 0644 of a switched file, so restoring the content without the
         // mode would be noticed.
         fs::permissions(file, fs::perms(0640));
       }},
      {"empty file, mode 0604",
       [](const fs::path&, const fs::path& file) {
         // An empty original must come back as an empty file and must not be mistaken for a
         // missing one.
         writeFile(file, "");
         fs::permissions(file, fs::perms(0604));
       }},
      {"relative symlink to a stub file",
       [](const fs::path& folder, const fs::path& file) {
         writeFile(folder / "stub-resolv.conf", "nameserver 127.0.0.53\n");
         // The link holds a relative target, which has to come back as the same text and not as a
         // resolved absolute path.
         fs::create_symlink("stub-resolv.conf", file);
       }},
      {"dangling absolute symlink",
       [](const fs::path&, const fs::path& file) { fs::create_symlink("/run/nowhere/resolv.conf", file); }},
      {"no file at all", [](const fs::path&, const fs::path&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh folders for each case, so neither a resolver file nor a backup carries over from the
    // case before.
    TempDir etc("korvanta-etc-");
    TempDir state("korvanta-state-");
    const fs::path file = etc / "resolv.conf";
    c.prepare(etc.path(), file);
    const PathState original = stateOf(file);
    const std::string stub = readFile(etc / "stub-resolv.conf");
    ResolvConfSwitch resolv(file, state.path());

    // The 16 bytes pair up to 2606:4700:4700::1111, the shortened form expected in the file below.
    ASSERT_TRUE(resolv.switchTo({kCloudflare, IpAddress::v6({0x26, 0x06, 0x47, 0, 0x47, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x11})}).ok());
    const PathState switched = stateOf(file);
    EXPECT_FALSE(switched.symlink);
    // The switched file is 0644 whatever the original mode was, so programs of other users can
    // still resolve names.
    EXPECT_EQ(switched.mode, 0644u);
    EXPECT_EQ(switched.content, std::string(kHeader) + "nameserver 1.1.1.1\nnameserver 2606:4700:4700::1111\n");
    EXPECT_TRUE(resolv.switched());
    // A link is replaced, never written through.
    EXPECT_EQ(readFile(etc / "stub-resolv.conf"), stub);

    const SysStatus restored = resolv.restore();
    ASSERT_TRUE(restored.ok()) << restored.message;
    // Compared as a whole: kind, link target, content and mode. For the last case this means that
    // the file is removed again.
    EXPECT_EQ(stateOf(file), original);
    EXPECT_EQ(readFile(etc / "stub-resolv.conf"), stub);
    EXPECT_FALSE(resolv.switched());
    // A successful restore also deletes the backup. One left behind would be taken for unfinished
    // work at the next start.
    EXPECT_TRUE(entriesOf(state.path()).empty());
  }
}

TEST_F(ResolvConfSwitchTest, SecondSwitchKeepsTheFirstBackup) {
  writeFile(resolvConf_, "nameserver 192.168.1.1\n");
  const PathState original = stateOf(resolvConf_);
  ResolvConfSwitch resolv = makeSwitch();

  ASSERT_TRUE(resolv.switchTo({kCloudflare}).ok());
  ASSERT_TRUE(resolv.switchTo({kQuad9}).ok());
  EXPECT_EQ(readFile(resolvConf_), std::string(kHeader) + "nameserver 9.9.9.9\n");

  ASSERT_TRUE(resolv.restore().ok());
  EXPECT_EQ(stateOf(resolvConf_), original);
}

TEST_F(ResolvConfSwitchTest, RestoreWithoutBackupChangesNothing) {
  writeFile(resolvConf_, "nameserver 192.168.1.1\n");
  const PathState original = stateOf(resolvConf_);
  // No backup means nothing was switched, which counts as success and not as an error. The same
  // must hold through the network layer below.
  EXPECT_TRUE(makeSwitch().restore().ok());
  EXPECT_EQ(stateOf(resolvConf_), original);
  EXPECT_TRUE(makeNetworkConfig()->restoreLeftoverDns().ok());
  EXPECT_EQ(stateOf(resolvConf_), original);
}

TEST_F(ResolvConfSwitchTest, NetworkConfigSwitchesAndRevertsTheFile) {
  writeFile(resolvConf_, "nameserver 192.168.1.1\n");
  fs::permissions(resolvConf_, fs::perms(0600));
  const PathState original = stateOf(resolvConf_);
  auto network = makeNetworkConfig();

  // The servers arrive as text and are written in the given order, with IPv4 and IPv6 mixed.
  ASSERT_TRUE(network->setLinkDns(7, {"1.1.1.1", "fd00::53"}).ok());
  EXPECT_EQ(readFile(resolvConf_), std::string(kHeader) + "nameserver 1.1.1.1\nnameserver fd00::53\n");
  // Reverting a link that never had DNS set leaves the switch alone.
  ASSERT_TRUE(network->revertLinkDns(8).ok());
  // Link 8 was never given DNS, so the file must still be the one switched for link 7.
  EXPECT_NE(stateOf(resolvConf_), original);

  ASSERT_TRUE(network->revertLinkDns(7).ok());
  EXPECT_EQ(stateOf(resolvConf_), original);
  EXPECT_TRUE(network->revertLinkDns(7).ok());  // twice is harmless
  EXPECT_EQ(stateOf(resolvConf_), original);
}

TEST_F(ResolvConfSwitchTest, ServerTextsThatAreNotAddressesChangeNothing) {
  writeFile(resolvConf_, "nameserver 192.168.1.1\n");
  const PathState original = stateOf(resolvConf_);
  auto network = makeNetworkConfig();
  // The texts end up in the machine's resolver file: a line break must never get there.
  for (const std::string bad : {"1.1.1.1\nsearch evil.example", "dns.example", "1.1.1", "fe80::1%eth0", ""}) {
    SCOPED_TRACE(bad);
    const SysStatus status = network->setLinkDns(7, {"8.8.8.8", bad});
    EXPECT_EQ(status.code, EINVAL);
    EXPECT_EQ(stateOf(resolvConf_), original);
    // The refusal comes before the backup is made, so no leftover tells the next start to restore
    // something.
    EXPECT_TRUE(entriesOf(state_.path()).empty());
  }
}

TEST_F(ResolvConfSwitchTest, LeftoverBackupOfACrashedRunIsRestoredAtStartUp) {
  writeFile(resolvConf_, "options edns0\nnameserver 192.168.1.1\n");
  fs::permissions(resolvConf_, fs::perms(0644));
  const PathState original = stateOf(resolvConf_);
  {
    // Destroying the network layer must not revert the file, or the check after this block would
    // find the original already back.
    auto crashed = makeNetworkConfig();
    ASSERT_TRUE(crashed->setLinkDns(5, {"10.8.0.1"}).ok());
    // Gone without revertLinkDns, as after a crash.
  }
  ASSERT_NE(stateOf(resolvConf_), original);

  // The new object knows nothing of link 5. It can find the original only through the backup in
  // the state folder.
  auto next = makeNetworkConfig();
  const SysStatus restored = next->restoreLeftoverDns();
  ASSERT_TRUE(restored.ok()) << restored.message;
  EXPECT_EQ(stateOf(resolvConf_), original);
  EXPECT_TRUE(entriesOf(state_.path()).empty());
  // The first restore used up the backup, so the second finds none and succeeds without touching
  // the file.
  EXPECT_TRUE(next->restoreLeftoverDns().ok());
  EXPECT_EQ(stateOf(resolvConf_), original);
}

TEST_F(ResolvConfSwitchTest, LeftoverBackupSurvivesASwitchBeforeItIsRestored) {
  // A crashed run left the file switched; a new run switching again must still end with
  // the file from before the crash, not the crashed run's switched one.
  writeFile(resolvConf_, "nameserver 192.168.1.1\n");
  const PathState original = stateOf(resolvConf_);
  // The temporary switch is gone after this line but leaves the switched file and its backup on
  // disk, as a crashed run would.
  ASSERT_TRUE(makeSwitch().switchTo({kCloudflare}).ok());
  ResolvConfSwitch next = makeSwitch();
  // An existing backup has to be kept even by an object that did not write it; otherwise the
  // restore below would bring back 1.1.1.1.
  ASSERT_TRUE(next.switchTo({kQuad9}).ok());
  ASSERT_TRUE(next.restore().ok());
  EXPECT_EQ(stateOf(resolvConf_), original);
}

TEST_F(ResolvConfSwitchTest, DamagedBackupIsReportedAndKept) {
  struct Case {
    const char* name;
    std::string backup;
    const char* reason;
  };
  const std::string path = resolvConf_.string();
  // A backup is one line of JSON, ended by a line break, with the file's content after it, such as
  // the "x" in the mode cases. Without the line break even a readable header is refused. The mode
  // has to be a number within 07777, which is 4095, so 99999 is out of range, and the path has to
  // name the resolver file being restored.
  const Case cases[] = {
      {"empty", "", "damaged"},
      {"header only, no line break", R"({"format":1,"path":")" + path + R"(","kind":"absent"})", "damaged"},
      {"header not JSON", "nameserver 1.1.1.1\nnameserver 8.8.8.8\n", "damaged"},
      {"unknown format", R"({"format":9,"path":")" + path + R"(","kind":"absent"})" "\n", "damaged"},
      {"unknown kind", R"({"format":1,"path":")" + path + R"(","kind":"fifo"})" "\n", "damaged"},
      {"mode out of range", R"({"format":1,"path":")" + path + R"(","kind":"file","mode":99999,"uid":0,"gid":0})" "\nx", "damaged"},
      {"mode as text", R"({"format":1,"path":")" + path + R"(","kind":"file","mode":"644","uid":0,"gid":0})" "\nx", "damaged"},
      {"symlink without target", R"({"format":1,"path":")" + path + R"(","kind":"symlink"})" "\n", "damaged"},
      {"another resolver file", R"({"format":1,"path":"/etc/other.conf","kind":"absent"})" "\n", "belongs to /etc/other.conf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(resolvConf_, "nameserver 192.168.1.1\n");
    const PathState original = stateOf(resolvConf_);
    // Used just to learn where the backup lives; the restore itself goes through the network
    // layer, as at start-up.
    ResolvConfSwitch resolv = makeSwitch();
    writeFile(resolv.backupPath(), c.backup);

    const SysStatus status = makeNetworkConfig()->restoreLeftoverDns();
    EXPECT_EQ(status.code, EINVAL);
    EXPECT_THAT(status.message, HasSubstr(c.reason));
    // The message names the resolver file in each case, also when the backup belongs to another
    // one.
    EXPECT_THAT(status.message, HasSubstr(path));
    EXPECT_EQ(stateOf(resolvConf_), original);
    // The bad backup is neither applied nor deleted: it may be the last copy of the original
    // settings.
    EXPECT_EQ(readFile(resolv.backupPath()), c.backup);
  }
}

// Runs `body` on a thread without the capabilities that let root write anywhere, so a
// folder's permission bits hold for it too. Capabilities belong to the thread, so the
// rest of the test program keeps them.
void runWithoutFileOverride(const std::function<void()>& body) {
  std::thread worker([&] {
    // Pid 0 stands for the calling thread, which is why this runs on the worker. Version 3
    // describes the capabilities in two blocks of 32 bits, hence the array of two.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) == 0) {
      const auto drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
      // The three capabilities have the numbers 1, 2 and 3, so they sit in the first block and the
      // mask is 2 + 4 + 8 = 14. Clearing the effective set is enough, as that is the set the
      // kernel consults for file access.
      data[0].effective &= ~drop;
      ::syscall(SYS_capset, &header, data);
    }
    body();
  });
  // Joined before returning, so the body may capture the caller's locals by reference and its
  // results can be read right after the call.
  worker.join();
}

TEST_F(ResolvConfSwitchTest, UnwritableResolverFileGivesAClearErrorAndStaysUntouched) {
  writeFile(resolvConf_, "nameserver 192.168.1.1\n");
  const PathState original = stateOf(resolvConf_);
  // Without write permission on the folder no file can be created, renamed or deleted in it,
  // although the resolver file's own mode still allows writing.
  fs::permissions(etc_.path(), fs::perms(0555));
  auto network = makeNetworkConfig();

  SysStatus status;
  runWithoutFileOverride([&] { status = network->setLinkDns(3, {"1.1.1.1"}); });
  // Put back before the checks, since a failing ASSERT or the removal of the temporary folder
  // would otherwise meet a folder that cannot be changed.
  fs::permissions(etc_.path(), fs::perms(0700));

  EXPECT_EQ(status.code, EACCES);
  EXPECT_THAT(status.message, HasSubstr("systemd-resolved is not running"));
  // The text has to tell why the file was used at all, which file it was and what the system
  // answered, as the caller sees nothing else of the attempt.
  EXPECT_THAT(status.message, HasSubstr(resolvConf_.string() + " could not be switched"));
  EXPECT_THAT(status.message, HasSubstr("Permission denied"));
  EXPECT_EQ(stateOf(resolvConf_), original);
  // A temporary file left beside the resolver file would appear here as a second name.
  EXPECT_EQ(entriesOf(etc_.path()), std::vector<std::string>{"resolv.conf"});
  // Nothing was switched, so no backup waits to be restored.
  EXPECT_TRUE(entriesOf(state_.path()).empty());
  // A failed setLinkDns leaves link 3 without DNS of its own, so reverting it succeeds and changes
  // nothing.
  EXPECT_TRUE(network->revertLinkDns(3).ok());
  EXPECT_EQ(stateOf(resolvConf_), original);
}

}  // namespace
}  // namespace korvanta
