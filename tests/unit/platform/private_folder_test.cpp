/*
 * Checks on a real file system how the folder for private files is chosen, created and narrowed,
 * and how single files are written into it. The folder tests compare permission bits before and
 * after EnsurePrivateFolder, including the cases where it must refuse and leave things as they
 * were. The file tests run once per durability setting and look at the content, the mode and the
 * names left in the folder, so a forgotten temporary file shows up as an extra entry.
 */
#include "runner/platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/scoped_env.h"

namespace korvanta {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

// Uses lstat, so a symbolic link is described itself and not its target. The mask drops the file
// type bits and keeps the permissions with setuid, setgid and sticky, so 0700 matches only when
// none of those three is set.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(PrivateFolderTest, DefaultFolderFollowsKorvantaHomeThenAnAbsoluteRuntimeDirectory) {
  const std::string fallback = "/tmp/korvanta-" + std::to_string(::getuid());
  const struct {
    std::optional<std::string> korvantaHome;
    std::optional<std::string> runtimeDir;
    std::string expected;
  } cases[] = {
      {std::nullopt, "/run/user/1000", "/run/user/1000/korvanta"},
      {std::nullopt, "relative/run", fallback},
      {std::nullopt, "", fallback},
      {std::nullopt, std::nullopt, fallback},
      {"/home/ann/.korvanta", "/run/user/1000", "/home/ann/.korvanta/run"},
      {"", "/run/user/1000", "/run/user/1000/korvanta"},
  };
  // KORVANTA_HOME wins when it is set and gets "run" appended, even with a runtime directory
  // present. An empty value counts as unset, and a relative runtime directory is passed over, so
  // "relative/run" ends at the fallback that carries the user id.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.korvantaHome.value_or("(unset)") + " " + c.runtimeDir.value_or("(unset)"));
    test::ScopedEnv env;
    env.set("KORVANTA_HOME", c.korvantaHome);
    env.set("XDG_RUNTIME_DIR", c.runtimeDir);
    EXPECT_EQ(DefaultPrivateFolder(), fs::path(c.expected));
  }
}

TEST(PrivateFolderTest, CreatesTheFolderAndItsParentsOwnerOnly) {
  TempDir dir;
  const auto folder = dir / "a" / "b" / "korvanta";
  const mode_t oldMask = ::umask(0);  // mkdir's mode must not rely on the umask
  const SysStatus status = EnsurePrivateFolder(folder);
  ::umask(oldMask);
  // The umask belongs to the whole process and ASSERT leaves the test at once, so the mask is put
  // back before the first check.
  ASSERT_TRUE(status.ok()) << status.message;
  EXPECT_EQ(modeOf(folder), 0700);
  // Parents created on the way get the same 0700 as the last folder, not the wider mode an
  // ordinary recursive mkdir would give with a zero umask.
  EXPECT_EQ(modeOf(dir / "a"), 0700);
  EXPECT_EQ(modeOf(dir / "a" / "b"), 0700);
  EXPECT_TRUE(EnsurePrivateFolder(folder).ok()) << "an existing private folder is accepted";
}

TEST(PrivateFolderTest, NarrowsAWiderFolderToOwnerOnly) {
  for (const mode_t mode : {0755, 0777, 0711, 0750, 0700}) {
    // The trace prints the mode in decimal: 0755 shows as 493.
    SCOPED_TRACE(mode);
    TempDir dir;
    const auto folder = dir / "korvanta";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // mkdir's mode is cut by the umask, for example 0777 to 0755 under 022. chmod is not, so the
    // folder really starts with the listed mode.
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    // The file shows that the folder is narrowed in place and not deleted and created again.
    writeFile(folder / "kept", "data");
    ASSERT_TRUE(EnsurePrivateFolder(folder).ok());
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(readFile(folder / "kept"), "data");
  }
}

TEST(PrivateFolderTest, RefusesALinkOrAFileInPlaceOfTheFolder) {
  TempDir dir;
  const auto target = dir / "elsewhere";
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  // The link leads to a real folder, so a check that followed links would accept it. The refusal
  // has to come from looking at the link itself.
  fs::create_directory_symlink(target, dir / "link");
  writeFile(dir / "file", "");

  const struct {
    fs::path folder;
    int code;
    const char* says;
  } cases[] = {
      {dir / "link", ELOOP, "symbolic link"},
      {dir / "file", ENOTDIR, "not a folder"},
      {dir / "file" / "below", ENOTDIR, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const SysStatus status = EnsurePrivateFolder(c.folder);
    EXPECT_EQ(status.code, c.code);
    EXPECT_NE(status.message.find(c.folder.string()), std::string::npos) << status.message;
    // An empty text is found at position 0 of any message, so the last row checks just the code
    // and the path.
    EXPECT_NE(status.message.find(c.says), std::string::npos) << status.message;
  }
  EXPECT_EQ(modeOf(target), 0755) << "the link's target was changed";
}

TEST(PrivateFolderTest, RefusesAFolderOwnedBySomeoneElse) {
  // Only a privileged process can give a folder away, so the test is skipped for ordinary users.
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  TempDir dir;
  const auto folder = dir / "korvanta";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  const SysStatus status = EnsurePrivateFolder(folder);
  EXPECT_EQ(status.code, EPERM);
  EXPECT_NE(status.message.find("uid 65534"), std::string::npos) << status.message;
  // Root could change the mode of this folder, so an unchanged 0755 shows that the owner is
  // checked before any narrowing.
  EXPECT_EQ(modeOf(folder), 0755) << "a foreign folder was changed";
}

// Both kinds of file are replaced the same way; they differ only in being forced to disk.
class WritePrivateFileTest : public ::testing::TestWithParam<FileDurability> {};
INSTANTIATE_TEST_SUITE_P(EachDurability, WritePrivateFileTest,
                         ::testing::Values(FileDurability::SurvivesPowerLoss,
                                           FileDurability::ThisBootOnly));

TEST_P(WritePrivateFileTest, WritesOwnerOnlyAndReplacesWithoutLeavingTemporaries) {
  TempDir dir;
  const auto file = dir / "config.json";
  ASSERT_TRUE(WritePrivateFile(file, "first", GetParam()).ok());
  EXPECT_EQ(readFile(file), "first");
  EXPECT_EQ(modeOf(file), 0600);

  // Widening the file first shows that a replacement gets 0600 of its own and does not take over
  // the mode of the file it replaces.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  const std::string large(300000, 'z');
  ASSERT_TRUE(WritePrivateFile(file, large, GetParam()).ok());
  EXPECT_EQ(readFile(file), large);
  EXPECT_EQ(modeOf(file), 0600);

  // Going from 300000 bytes to none would reveal old bytes left behind. Empty content must give an
  // empty file, not an error.
  ASSERT_TRUE(WritePrivateFile(file, "", GetParam()).ok());
  EXPECT_EQ(readFile(file), "");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"config.json"});
}

TEST_P(WritePrivateFileTest, ReplacesALinkInsteadOfWritingThroughIt) {
  TempDir dir;
  writeFile(dir / "victim", "untouched");
  fs::create_symlink(dir / "victim", dir / "config.json");
  // Opening the path for writing would follow the link and overwrite the victim. Putting a new
  // file under the name swaps out the link alone.
  ASSERT_TRUE(WritePrivateFile(dir / "config.json", "secret", GetParam()).ok());
  EXPECT_FALSE(fs::is_symlink(dir / "config.json"));
  EXPECT_EQ(readFile(dir / "config.json"), "secret");
  EXPECT_EQ(readFile(dir / "victim"), "untouched");
}

TEST_P(WritePrivateFileTest, FailsCleanlyWhereItCannotWrite) {
  TempDir dir;
  // Unlike EnsurePrivateFolder, writing a file does not create missing parents; it reports ENOENT.
  const SysStatus missingFolder = WritePrivateFile(dir / "gone" / "file", "x", GetParam());
  EXPECT_EQ(missingFolder.code, ENOENT);

  // A folder in the file's place: the rename fails and the temporary file goes away.
  ASSERT_EQ(::mkdir((dir / "taken").c_str(), 0700), 0);
  writeFile(dir / "taken" / "inside", "");
  const SysStatus taken = WritePrivateFile(dir / "taken", "x", GetParam());
  EXPECT_FALSE(taken.ok());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace korvanta
