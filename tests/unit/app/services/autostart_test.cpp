// What every system's autostart shares: the entry names this very program. Where the entry
// goes and what it holds: autostart_linux_test.cpp, autostart_windows_test.cpp.
#include "app/base/desktop/autostart.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanta::app {
namespace {

TEST(AutostartEntry, CurrentExecutableIsThisTestProgram) {
  const std::filesystem::path self = autostart::currentExecutable();
  EXPECT_TRUE(self.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(self));
  EXPECT_NE(self.filename().string().find("korvanta_app_tests"), std::string::npos);
}

}  // namespace
}  // namespace korvanta::app
