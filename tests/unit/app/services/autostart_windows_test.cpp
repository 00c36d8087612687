// Autostart on Windows, in the registry for real: the value's command for awkward paths,
// switching it on and off on a scratch key of the test's own, and, inside Wine's prefix
// only, the user's real Run key (put back as it was).
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/base/desktop/autostart_run_key.h"

namespace korvanta::app {
namespace {

namespace fs = std::filesystem;

// A key of the test's own under HKEY_CURRENT_USER, removed with everything in it.
class ScratchKey {
 public:
  // Only builds the names; the key itself appears when a test first switches autostart on. The
  // random suffix keeps runs from meeting each other's keys.
  ScratchKey()
      : location_{L"Software\\Korvanta-autostart-test-" + std::to_wstring(std::random_device()()),
                  L"Korvanta"} {}
  // The result is ignored, because a test may never have created the key.
  ~ScratchKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, location_.subkey.c_str()); }
  // A copy would delete the key while the original still uses it.
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  const autostart::RunKeyLocation& location() const { return location_; }
  // Opening never creates a key, so asking does not change the answer.
  bool keyExists() const {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, location_.subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    ::RegCloseKey(key);
    return true;
  }
  // Gives 0 for a missing key as well as for an empty one; keyExists tells them apart.
  DWORD valueCount() const {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, location_.subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return 0;
    DWORD values = 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr);
    ::RegCloseKey(key);
    return values;
  }

 private:
  autostart::RunKeyLocation location_;
};

// The path is put in quotes even when it has no space, and nothing inside is escaped: percent
// signs, ampersands and carets stay as they are.
TEST(AutostartRunKey, CommandQuotesThePath) {
  struct Case {
    const wchar_t* path;
    const wchar_t* command;
  } cases[] = {
      {L"C:\\Program Files\\Korvanta\\Korvanta.exe", L"\"C:\\Program Files\\Korvanta\\Korvanta.exe\""},
      {L"C:\\k\\Korvanta.exe", L"\"C:\\k\\Korvanta.exe\""},
      {L"\\\\server\\share\\Korvanta.exe", L"\"\\\\server\\share\\Korvanta.exe\""},
      {L"D:\\100%\\a&b^c\\Korvanta.exe", L"\"D:\\100%\\a&b^c\\Korvanta.exe\""},
      {L"C:\\\x4e2d\x6587\\Korvanta.exe", L"\"C:\\\x4e2d\x6587\\Korvanta.exe\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fs::path(c.path).string());
    EXPECT_EQ(autostart::runCommand(c.path), c.command);
  }
}

TEST(AutostartRunKey, SwitchingOnWritesTheValueAndOffRemovesIt) {
  ScratchKey scratch;
  // Refers into `scratch`, which has to outlive it.
  const autostart::RunKeyLocation& at = scratch.location();
  EXPECT_FALSE(autostart::isEnabledAt(at));
  EXPECT_NO_THROW(autostart::setEnabledAt(at, false, {})) << "a missing key is no error";

  autostart::setEnabledAt(at, true, L"C:\\Program Files\\Korvanta\\Korvanta.exe");
  EXPECT_TRUE(scratch.keyExists()) << "the key is created on demand";
  EXPECT_EQ(autostart::commandAt(at), L"\"C:\\Program Files\\Korvanta\\Korvanta.exe\"");
  EXPECT_TRUE(autostart::isEnabledAt(at));

  // Switching on again replaces the command and adds no second value.
  autostart::setEnabledAt(at, true, L"D:\\Korvanta\\Korvanta.exe");
  EXPECT_EQ(autostart::commandAt(at), L"\"D:\\Korvanta\\Korvanta.exe\"");
  // The value name is fixed by the location, so a second switch-on overwrites the first.
  EXPECT_EQ(scratch.valueCount(), 1u);

  autostart::setEnabledAt(at, false, {});
  EXPECT_FALSE(autostart::isEnabledAt(at));
  EXPECT_EQ(autostart::commandAt(at), std::nullopt);
  // Holds whether the emptied key stays behind or goes too.
  EXPECT_EQ(scratch.valueCount(), 0u);
  EXPECT_NO_THROW(autostart::setEnabledAt(at, false, {})) << "removing a missing value is no error";
}

TEST(AutostartRunKey, RefusesPathsTheValueCannotCarryAndWritesNothing) {
  ScratchKey scratch;
  // "C:Korvanta.exe" depends on the drive's current folder and "\Korvanta\Korvanta.exe" on the
  // current drive, so neither is absolute. A double quote inside the path would end the quoted
  // command early.
  for (const wchar_t* path : {L"Korvanta.exe", L"bin\\Korvanta.exe", L"C:Korvanta.exe",
                              L"\\Korvanta\\Korvanta.exe", L"C:\\new\nline\\k.exe",
                              L"C:\\tab\t\\k.exe", L"C:\\a\"b\\k.exe"}) {
    SCOPED_TRACE(fs::path(path).string());
    EXPECT_THROW(autostart::setEnabledAt(scratch.location(), true, path), std::invalid_argument);
    EXPECT_FALSE(autostart::isEnabledAt(scratch.location()));
  }
}

// Wine's ntdll exports this function and the one in Windows does not. GetModuleHandleW adds no
// reference, so there is nothing to release.
bool runsUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A registry value as it was (type and bytes), or its absence, put back on destruction.
class SavedValue {
 public:
  // Reads in two steps: the first call, without a buffer, yields the size and the second fetches
  // the bytes. RRF_NOEXPAND keeps an expandable string raw; otherwise its variables would be
  // expanded and the restored value would differ from the original.
  SavedValue(std::wstring subkey, std::wstring name) : subkey_(std::move(subkey)), name_(std::move(name)) {
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, subkey_.c_str(), name_.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &type_, nullptr, &size) != ERROR_SUCCESS)
      return;
    bytes_.resize(size);
    if (::RegGetValueW(HKEY_CURRENT_USER, subkey_.c_str(), name_.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &type_, bytes_.data(), &size) == ERROR_SUCCESS) {
      // The second call reports the bytes it really delivered, which can be fewer than the size
      // announced first.
      bytes_.resize(size);
      existed_ = true;
    }
  }
  // Writes the bytes back under their original type, or deletes the value if there was none. As a
  // destructor it also runs when a fatal assertion leaves the test early.
  ~SavedValue() {
    if (existed_)
      ::RegSetKeyValueW(HKEY_CURRENT_USER, subkey_.c_str(), name_.c_str(), type_, bytes_.data(),
                        static_cast<DWORD>(bytes_.size()));
    else
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, subkey_.c_str(), name_.c_str());
  }
  // A second owner would restore the value twice, the first time too early.
  SavedValue(const SavedValue&) = delete;
  SavedValue& operator=(const SavedValue&) = delete;

 private:
  std::wstring subkey_;
  std::wstring name_;
  DWORD type_ = REG_NONE;
  std::vector<BYTE> bytes_;
  bool existed_ = false;
};

TEST(AutostartRunKey, ThePublicSwitchUsesTheUsersRunKey) {
  if (!runsUnderWine())
    GTEST_SKIP() << "changes the user's real Run key; runs only inside Wine's own prefix";
  const std::wstring runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  // Must come before the first setEnabled, or it would save the test's own value.
  SavedValue saved(runKey, L"Korvanta");
  const fs::path self = autostart::currentExecutable();

  autostart::setEnabled(true);
  wchar_t command[2048] = {};
  // Counted in bytes, not characters; the call reads it as the buffer's capacity and overwrites it
  // with the length used.
  DWORD size = sizeof command;
  // Accepting REG_SZ alone also checks the type, since any other makes the call fail. The API
  // terminates the string, so it can be read as plain text below.
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, runKey.c_str(), L"Korvanta", RRF_RT_REG_SZ, nullptr,
                           command, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(command), L"\"" + self.wstring() + L"\"");
  EXPECT_TRUE(autostart::isEnabled());

  autostart::setEnabled(false);
  EXPECT_FALSE(autostart::isEnabled());
  size = sizeof command;
  // Any type is accepted here, so a leftover value of another type would still be noticed.
  EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, runKey.c_str(), L"Korvanta", RRF_RT_ANY, nullptr,
                           nullptr, &size),
            ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace korvanta::app
