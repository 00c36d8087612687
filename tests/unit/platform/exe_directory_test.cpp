#include "runner/platform/exe_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvanta {
namespace {

TEST(ExeDirectoryTest, IsTheFolderThatHoldsThisTestProgram) {
  // The test programs are built into the build tree's tests folder.
  const std::filesystem::path expected =
      std::filesystem::canonical(std::filesystem::path(KORVANTA_BINARY_DIR) / "tests");
  EXPECT_EQ(ExeDirectory(), expected);
  EXPECT_TRUE(std::filesystem::exists(ExeDirectory() / "korvanta_platform_tests"));
}

}  // namespace
}  // namespace korvanta
