// The XDG autostart entry: where it goes, what its Exec line says for awkward paths, and
// that switching it on and off leaves exactly the expected file behind.
#include "app/base/desktop/autostart_xdg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace korvanta::app {
namespace {

using korvanta::test_support::readFile;
using korvanta::test_support::TempDir;
using korvanta::test_support::writeFile;

// Sets (or unsets, for nullopt) an environment variable for the scope.
class ScopedEnv {
 public:
  // The old value is copied before the change, because setenv may invalidate the pointer getenv
  // returned. The name is kept as a bare pointer and must outlive the guard; string literals do.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // A variable that was unset before is unset again, not left empty. Nested guards unwind in
  // reverse order, each restoring what it found.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Returns the text after "Exec=" up to the line's end, or an empty string when there is no such
// line. The leading newline in the search keeps a key such as "TryExec=" from matching; the 6 is
// the length of that search text, newline included.
std::string execLine(const std::string& entry) {
  const auto start = entry.find("\nExec=");
  if (start == std::string::npos) return {};
  const auto end = entry.find('\n', start + 1);
  return entry.substr(start + 6, end - start - 6);
}

class AutostartTest : public ::testing::Test {
 protected:
  // Declared first because both guards build their paths from it. It is also destroyed last, after
  // the environment is back. The guards keep the tests away from the user's own autostart folder.
  TempDir dir{"korvanta-autostart-"};
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
  ScopedEnv home{"HOME", (dir / "home").string()};
};

TEST_F(AutostartTest, SwitchingOnWritesTheEntryAndOffRemovesIt) {
  const std::filesystem::path entry = dir / "config" / "autostart" / "korvanta.desktop";
  EXPECT_EQ(autostart::entryPath(), entry);
  EXPECT_FALSE(autostart::isEnabled());

  autostart::setEnabled(true, "/opt/korvanta/Korvanta");
  ASSERT_TRUE(std::filesystem::is_regular_file(entry)) << "the folder is created on demand";
  const std::string text = readFile(entry);
  // rfind from position 0 can match only at the very start, so the group header must be the first
  // line.
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_EQ(execLine(text), "/opt/korvanta/Korvanta");
  EXPECT_TRUE(autostart::isEnabled());

  // Switching on again replaces the entry whole and leaves no temporary file behind.
  autostart::setEnabled(true, "/usr/bin/korvanta");
  EXPECT_EQ(execLine(readFile(entry)), "/usr/bin/korvanta");
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(entry.parent_path())) {
    (void)item;
    ++files;
  }
  EXPECT_EQ(files, 1);

  // Switching off takes no path, so an empty one is accepted.
  autostart::setEnabled(false, {});
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(autostart::isEnabled());
  EXPECT_NO_THROW(autostart::setEnabled(false, {})) << "removing a missing entry is no error";
}

TEST_F(AutostartTest, FallsBackToTheHomeConfigFolder) {
  const std::filesystem::path fallback = dir / "home" / ".config" / "autostart" / "korvanta.desktop";
  // Unset, empty and relative values are treated alike; the XDG rules accept only absolute paths
  // here.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/config")}) {
    SCOPED_TRACE(value ? "XDG_CONFIG_HOME=\"" + *value + "\"" : "XDG_CONFIG_HOME unset");
    // Overrides the fixture's value for one pass and puts it back at the end of each.
    ScopedEnv xdg("XDG_CONFIG_HOME", value);
    EXPECT_EQ(autostart::entryPath(), fallback);
  }
}

// Two layers of escaping add up. Inside the quotes a dollar sign, double quote, backtick or
// backslash gets a backslash, then every backslash is doubled for the desktop file's own string
// format. So one dollar sign ends up behind two backslashes, and one backslash becomes four. A
// percent sign is doubled because it starts a field code, but needs no quotes.
TEST(AutostartEntry, ExecLineQuotesAndEscapesThePath) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/korvanta", "/usr/bin/korvanta"},
      {"/home/u/My Apps/Korvanta", "\"/home/u/My Apps/Korvanta\""},
      {"/opt/a$b\"c`d/k", "\"/opt/a\\\\$b\\\\\"c\\\\`d/k\""},
      {"/opt/back\\slash/k", "\"/opt/back\\\\\\\\slash/k\""},
      {"/opt/100%/k", "/opt/100%%/k"},
      {"/opt/中文/Korvanta", "/opt/中文/Korvanta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(execLine(autostart::desktopEntry(c.path)), c.exec);
  }
}

TEST_F(AutostartTest, RefusesPathsAnExecLineCannotCarryAndWritesNothing) {
  for (const char* path : {"Korvanta", "bin/korvanta", "/opt/new\nline/k", "/opt/tab\t/k"}) {
    SCOPED_TRACE(path);
    // Relative paths and control characters are refused before anything is written, so the entry
    // stays absent.
    EXPECT_THROW(autostart::setEnabled(true, path), std::invalid_argument);
    EXPECT_FALSE(autostart::isEnabled());
  }
}

TEST_F(AutostartTest, AnUnwritableFolderIsReported) {
  std::filesystem::create_directories(dir / "config");
  // A plain file with the folder's name blocks its creation even for root, whom permission bits
  // would not stop.
  writeFile(dir / "config" / "autostart", "a file where the folder should be");
  EXPECT_THROW(autostart::setEnabled(true, "/usr/bin/korvanta"), std::runtime_error);
}

}  // namespace
}  // namespace korvanta::app
