/*
 * Checks FileLock on real files in a temporary folder: a single holder, a lock file only its owner
 * can open, and no following of symbolic links.
 */
#include "runner/platform/file_lock.h"

#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace korvanta {
namespace {

TEST(FileLockTest, OneHolderAtATimeAndFreeAgainOnceReleased) {
  test_support::TempDir dir;
  const auto file = dir / "service.lock";
  SysStatus error;
  auto first = FileLock::TryAcquire(file, error);
  ASSERT_TRUE(first) << error.message;
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Both attempts come from this one process, so the lock has to conflict between separate
  // acquisitions, and fail at once instead of waiting.
  EXPECT_FALSE(FileLock::TryAcquire(file, error));
  EXPECT_EQ(error.code, EWOULDBLOCK);

  first.reset();
  EXPECT_TRUE(FileLock::TryAcquire(file, error)) << error.message;
}

TEST(FileLockTest, RefusesALinkInPlaceOfTheFile) {
  test_support::TempDir dir;
  test_support::writeFile(dir / "elsewhere", "");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "service.lock");
  SysStatus error;
  EXPECT_FALSE(FileLock::TryAcquire(dir / "service.lock", error));
  EXPECT_EQ(error.code, ELOOP);
}

}  // namespace
}  // namespace korvanta
