/*
 * Pins the rule that CoreFolderBeside turns a program folder named bin or sbin into lib/korvanta
 * under its parent and hands back the other folders listed here unchanged.
 */
#include "runner/platform/core_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvanta {
namespace {

TEST(CoreFolderTest, InstalledProgramsUseThePrefixLibFolderOthersTheirOwn) {
  struct Case {
    const char* exeDirectory;
    const char* expected;
  };
  // A trailing slash must not hide the name bin, binaries must not match by its first letters, and
  // a bare bin stays as it is.
  const Case cases[] = {
      {"/usr/bin", "/usr/lib/korvanta"},
      {"/usr/sbin", "/usr/lib/korvanta"},
      {"/usr/local/bin/", "/usr/local/lib/korvanta"},
      {"/opt/korvanta/bin", "/opt/korvanta/lib/korvanta"},
      {"/bin", "/lib/korvanta"},
      // Build trees and unpacked folders keep their cores beside the program.
      {"/work/build/default/runner/shell", "/work/build/default/runner/shell"},
      {"/home/u/korvanta", "/home/u/korvanta"},
      {"/home/u/binaries", "/home/u/binaries"},
      {"bin", "bin"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CoreFolderBeside(c.exeDirectory), std::filesystem::path(c.expected)) << c.exeDirectory;
  }
}

}  // namespace
}  // namespace korvanta
