// The Windows side of the preferences store: the file and the folders it creates carry a
// protected DACL for the user and SYSTEM only, and the store lives in the roaming
// application data folder unless KORVANTA_HOME names another.
#include "app/base/storage/preferences_store.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace korvanta::app {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Lets unique_ptr own memory that the security functions allocate with LocalAlloc, which must go
// back through LocalFree and not delete.
struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// Gives the SID in its "S-1-..." form, or "?" when it cannot be converted, so a bad entry shows up
// as a mismatch in the compared set. The returned wstring copies the text before the buffer is
// freed.
std::wstring sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
  const std::unique_ptr<wchar_t, LocalFreer> owned(text);
  return text;
}

// Returns an empty string on failure, which the caller must check before it uses the SID in an
// access list.
std::wstring currentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  unsigned char buffer[512];
  DWORD size = 0;
  // The SID that User.Sid points to lies in this same buffer, so it is turned into text before the
  // function returns.
  const BOOL read = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  ::CloseHandle(token);
  return read ? sidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : L"";
}

// Who the DACL of `path` lets in (SIDs as text), and whether it is shielded from what the
// folder above passes down; nothing when the system does not tell.
struct Access {
  bool isProtected = false;
  std::set<std::wstring> allowed;
  int denied = 0;
};

// The DACL pointer leads into the descriptor, so the descriptor has to stay owned until the last
// entry is read. A missing DACL gives nullopt: Windows takes it as access for everyone, which an
// empty set of allowed SIDs would hide.
std::optional<Access> accessOf(const fs::path& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return std::nullopt;
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (dacl == nullptr || !::GetSecurityDescriptorControl(descriptor, &control, &revision))
    return std::nullopt;
  Access access;
  access.isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) return std::nullopt;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    // Entries of any other type land in the denied count, so the test's demand for zero also
    // catches kinds it does not know.
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE)
      access.allowed.insert(sidText(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
    else
      ++access.denied;
  }
  return access;
}

// Whether this system keeps the DACL a file is created with: Wine 8 makes one up from the
// Unix mode bits instead, never protected.
bool daclsAreKept(const fs::path& folder, const std::wstring& user) {
  // Creates a file with an explicit protected DACL and reads it back; any failure on the way
  // counts as not kept, which makes the caller skip instead of fail.
  const fs::path probe = folder / "dacl-probe";
  // D:P asks for a protected DACL, and each A;;FA entry grants full access, one to the user and
  // one to SY, the SYSTEM account.
  const std::wstring sddl = L"D:P(A;;FA;;;" + user + L")(A;;FA;;;SY)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
    return false;
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // CREATE_NEW matters: opening an existing file would ignore the security attributes and leave
  // its old DACL in place.
  const HANDLE handle = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(handle);
  // Read before the probe is deleted; the result holds its own copies of the SIDs, so it stays
  // valid afterwards.
  const std::optional<Access> access = accessOf(probe);
  ::DeleteFileW(probe.c_str());
  return access && access->isProtected;
}

// The DACL is checked on the file and on both folder levels the store had to create, since an open
// outer folder would not show in the file's own list.
TEST(PreferencesStoreTest, TheFileAndTheFoldersItCreatesAreTheUsersAndSystemsAlone) {
  const std::wstring user = currentUserSid();
  ASSERT_FALSE(user.empty());
  TempDir dir;
  if (!daclsAreKept(dir.path(), user))
    GTEST_SKIP() << "this system does not keep the DACL a file is created with (Wine 8 makes "
                    "one up from the Unix mode bits), so there is no access list to check";
  const fs::path file = dir / "data" / "korvanta" / "preferences.json";
  PreferencesStore store(file);
  store.set("servers", "[]");
  store.flush();
  for (const fs::path& path : {file, dir / "data" / "korvanta", dir / "data"}) {
    SCOPED_TRACE(path.string());
    const std::optional<Access> access = accessOf(path);
    ASSERT_TRUE(access.has_value());
    EXPECT_TRUE(access->isProtected) << "entries of the folder above must not widen it";
    // S-1-5-18 is the SID of SYSTEM. Comparing the whole set fails on an extra account as well as
    // on a missing one.
    EXPECT_EQ(access->allowed, (std::set<std::wstring>{user, L"S-1-5-18"}));
    EXPECT_EQ(access->denied, 0);
  }
}

// An unset APPDATA gives an empty path, which the absolute-path check in the test below turns into
// a clear failure.
fs::path roamingAppData() {
  const wchar_t* appData = ::_wgetenv(L"APPDATA");
  return appData != nullptr ? fs::path(appData) : fs::path();
}

TEST(PreferencesStoreTest, DefaultPathIsInTheRoamingApplicationDataFolder) {
  const fs::path appData = roamingAppData();
  ASSERT_TRUE(appData.is_absolute()) << "the system sets APPDATA for every user";
  test::ScopedEnv env;
  // KORVANTA_HOME takes precedence over the application data folder, so a value from the machine
  // running the tests would change the result.
  env.set("KORVANTA_HOME", std::nullopt);
  // The Linux variables mean nothing here.
  env.set("XDG_DATA_HOME", "C:\\data\\ann");
  env.set("HOME", "C:\\home\\ann");
  EXPECT_EQ(PreferencesStore::defaultPath(), appData / "Korvanta" / "preferences.json");
}

TEST(PreferencesStoreTest, KorvantaHomeHoldsTheStoreWhenSet) {
  const fs::path appData = roamingAppData();
  test::ScopedEnv env;
  env.set("KORVANTA_HOME", "D:\\srv\\k");
  // The file sits directly in the named folder; the "Korvanta" subfolder is added only below the
  // application data folder.
  EXPECT_EQ(PreferencesStore::defaultPath(), fs::path("D:\\srv\\k\\preferences.json"));
  // A relative folder is resolved against the current directory, so the default path comes out
  // absolute.
  env.set("KORVANTA_HOME", "rel\\k");
  EXPECT_EQ(PreferencesStore::defaultPath(), fs::current_path() / "rel\\k" / "preferences.json");
  // An empty value counts as not set and must not put the store in the current directory.
  env.set("KORVANTA_HOME", "");
  EXPECT_EQ(PreferencesStore::defaultPath(), appData / "Korvanta" / "preferences.json");
}

TEST(PreferencesStoreCrashTest, KilledWriterNeverLeavesADamagedFile) {
  GTEST_SKIP() << "the killed-writer case forks a writing child and counts its steps with "
                  "inotify, which Windows has neither of; the file moves over the old one "
                  "with MoveFileExW as the rename does on Linux";
}

TEST(PreferencesStoreTest, AFullDiskIsToldOnceAndTheChangesAreSavedWhenThereIsRoom) {
  GTEST_SKIP() << "fills a small tmpfs of its own, which only Linux can mount for a test";
}

}  // namespace
}  // namespace korvanta::app
