/*
 * Runs the system's FileStore against real files in a temporary folder: private folders and files,
 * atomic replacement, appending, following, bounded reads, links, removal and locks. Access rights
 * are checked by reading the owner and DACL back from Windows into a plain record and comparing
 * that with the owner-only shape. Since some systems do not keep DACLs or make links, probes try
 * this first, and the tests that depend on them skip instead of failing. Files that set up a case
 * are written with plain streams, so the store is not used to prepare its own input.
 */
#include "runner/platform/file_store.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "runner/platform/os_services.h"
#include "runner/platform/private_folder.h"
#include "tests/support/temp_dir.h"

namespace korvanta {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& content) {
  // Binary mode keeps the byte count on disk equal to the string's, which the size limits below
  // rely on. The temporary stream closes at the end of the statement, so no handle stays open for
  // the next step.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

std::string sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "?";
  std::wstring wide(text);
  // The system allocated the text, so it goes back through LocalFree once it has been copied.
  LocalFree(text);
  return std::string(wide.begin(), wide.end());  // a SID's text is ASCII
}

std::string currentUserSid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  std::vector<unsigned char> buffer(512);
  DWORD size = 0;
  // The SID lies in the same buffer, behind the TOKEN_USER that points to it, so it must be turned
  // into text while the buffer is alive. 512 bytes are ample, as a SID takes at most 68.
  GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
  CloseHandle(token);
  return sidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

// Who may do what to `path`, as the system reports it.
struct Access {
  DWORD error = ERROR_SUCCESS;
  bool present = false;    // a DACL at all (none means everyone may do anything)
  bool protectedAcl = false;
  std::string owner;
  std::map<std::string, ACCESS_MASK> allowed;  // SID text -> rights
  int denied = 0;
};

Access accessOf(const fs::path& path) {
  Access access;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The owner and DACL pointers lead into the descriptor and are not allocated on their own. Only
  // the descriptor is freed, and only after both have been read.
  access.error = GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT,
                                       OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                       nullptr, &dacl, nullptr, &descriptor);
  if (access.error != ERROR_SUCCESS) return access;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  // The protected bit means that inheritable entries of the parent folder are not applied to this
  // object.
  access.protectedAcl = (control & SE_DACL_PROTECTED) != 0;
  access.owner = owner != nullptr ? sidText(owner) : "";
  // A missing DACL and an empty one both leave the map empty but mean opposite things: the first
  // lets everyone in, the second no one. This flag keeps them apart.
  access.present = dacl != nullptr;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      // The SID is embedded in the entry and begins at SidStart. Rights are OR-ed together because
      // one SID may have several entries, for example one of its own and one inherited; they count
      // as one key in the map.
      access.allowed[sidText(&allowed->SidStart)] |= allowed->Mask;
    } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      ++access.denied;
    }
  }
  LocalFree(descriptor);
  return access;
}

constexpr const char* kSystemSid = "S-1-5-18";

// Whether this system keeps the DACL a file is given (Wine 8 does not).
bool daclsAreKept(const fs::path& folder) {
  const fs::path probe = folder / "dacl-probe";
  writeFile(probe, "");
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // In this SDDL text, P marks the DACL protected and the single entry allows SYSTEM (SY) full
  // file access (FA).
  ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  // Without the PROTECTED flag the folder's inheritable entries would be added, and the check for
  // exactly one entry below would fail even where DACLs are kept.
  SetNamedSecurityInfoW(const_cast<wchar_t*>(probe.wstring().c_str()), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                        nullptr);
  // The DACL points into the descriptor, so the descriptor can go only after the call that uses
  // it.
  LocalFree(descriptor);
  const Access access = accessOf(probe);
  fs::remove(probe);
  // Reading back exactly what was set is the proof; a system that invents a DACL would show other
  // entries or no protection.
  return access.protectedAcl && access.allowed.size() == 1 && access.allowed.count(kSystemSid) == 1;
}

constexpr const char* kDaclsNotKept =
    "this system does not keep the DACL a file is given (Wine 8 makes one up from the Unix "
    "mode bits), so there is no access list to check";

// The owner-only shape: this user and SYSTEM with full control, nothing inherited.
void expectOwnerOnly(const fs::path& path) {
  // A failed ASSERT below leaves only this helper, and the calling test goes on.
  const Access access = accessOf(path);
  ASSERT_EQ(access.error, static_cast<DWORD>(ERROR_SUCCESS)) << path;
  EXPECT_EQ(access.owner, currentUserSid()) << path;
  ASSERT_TRUE(access.present) << path;
  EXPECT_TRUE(access.protectedAcl) << path;
  EXPECT_EQ(access.denied, 0) << path;
  // Two entries in all, with one found for the user and one for SYSTEM, leave no room for anybody
  // else.
  ASSERT_EQ(access.allowed.size(), 2u) << path;
  EXPECT_EQ(access.allowed.count(currentUserSid()), 1u) << path;
  EXPECT_EQ(access.allowed.count(kSystemSid), 1u) << path;
  // The mask is cut down to the FILE_ALL_ACCESS bits and must contain all of them, so partial
  // rights such as read-only fail.
  for (const auto& [sid, mask] : access.allowed)
    EXPECT_EQ(mask & FILE_ALL_ACCESS, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS)) << sid;
}

// A symbolic link at `link`, when this system makes them (Wine 8 answers TRUE but leaves
// nothing behind).
bool makeLink(const fs::path& link, const fs::path& target, bool folder) {
  // This flag lets an account without the link privilege create links when Windows is in developer
  // mode.
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // Windows fixes at creation whether a link stands for a file or a folder, so the caller has to
  // say which.
  if (folder) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  // GetFileAttributesW looks at the link itself and not at its target, so it shows whether the
  // link was really made.
  return CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags) &&
         GetFileAttributesW(link.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Everyone with full control, inherited by what is created inside.
bool openToEveryone(const fs::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // OICI hands the entry on to files and folders inside, and WD is Everyone. There is no P here,
  // so the DACL is not marked protected, which gives the owner-only tests something to narrow.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return false;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  const DWORD result = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.wstring().c_str()), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return result == ERROR_SUCCESS;
}

// GoogleTest builds a new fixture object for each test, so every test has its own TempDir and
// leaves no files for the next one to trip over.
class WindowsFileStoreTest : public ::testing::Test {
 protected:
  FileStore& store_ = SystemFileStore();
  test_support::TempDir folder_;
};

TEST_F(WindowsFileStoreTest, PrivateFolderIsCreatedWithParentsOwnerOnly) {
  const fs::path folder = folder_ / "a" / "b" / "private";
  ASSERT_TRUE(store_.ensurePrivateFolder(folder).ok());
  EXPECT_TRUE(fs::is_directory(folder));
  // The skip comes after the creation checks, so those still run where DACLs are not kept.
  if (!daclsAreKept(folder_.path())) GTEST_SKIP() << kDaclsNotKept;
  expectOwnerOnly(folder);
  // Running it again on the folder it made changes nothing and succeeds.
  EXPECT_TRUE(store_.ensurePrivateFolder(folder).ok());
}

TEST_F(WindowsFileStoreTest, WiderExistingFolderIsNarrowedAndSoIsWhatItHolds) {
  if (!daclsAreKept(folder_.path())) GTEST_SKIP() << kDaclsNotKept;
  const fs::path folder = folder_ / "shared";
  fs::create_directory(folder);
  writeFile(folder / "inside.log", "x");
  ASSERT_TRUE(openToEveryone(folder));
  // The file gets an entry of its own besides what it takes from the folder, so the end of the
  // test can tell own entries from inherited ones.
  ASSERT_TRUE(openToEveryone(folder / "inside.log"));
  // S-1-1-0 is Everyone. If the setup had not taken hold, the narrowing below would have nothing
  // to remove and prove nothing.
  ASSERT_EQ(accessOf(folder).allowed.count("S-1-1-0"), 1u);

  ASSERT_TRUE(store_.ensurePrivateFolder(folder).ok());
  expectOwnerOnly(folder);
  // The file had an entry of its own, which narrowing the folder leaves; what it inherits
  // from the folder is now only the owner-only entries.
  const Access file = accessOf(folder / "inside.log");
  // Only the presence of the two entries is checked, not their number, because Everyone's own
  // entry on the file may still be there.
  EXPECT_EQ(file.allowed.count(currentUserSid()), 1u);
  EXPECT_EQ(file.allowed.count(kSystemSid), 1u);
}

TEST_F(WindowsFileStoreTest, PrivateFolderRefusesAFileAndAnEmptyPath) {
  writeFile(folder_ / "file", "x");
  const SysStatus onFile = store_.ensurePrivateFolder(folder_ / "file");
  EXPECT_EQ(onFile.code, ENOTDIR) << onFile.message;
  EXPECT_EQ(store_.ensurePrivateFolder("").code, EINVAL);
}

TEST_F(WindowsFileStoreTest, PrivateFolderRefusesALink) {
  fs::create_directory(folder_ / "target");
  if (!makeLink(folder_ / "link", folder_ / "target", true))
    GTEST_SKIP() << "folder links cannot be made here";
  // The target is an ordinary folder that would be accepted by itself, so ELOOP shows that the
  // link is judged and not what it leads to.
  const SysStatus onLink = store_.ensurePrivateFolder(folder_ / "link");
  EXPECT_EQ(onLink.code, ELOOP) << onLink.message;
}

TEST_F(WindowsFileStoreTest, DefaultPrivateFolderFollowsKorvantaHome) {
  wchar_t saved[4096];
  // The environment belongs to the whole process, so the old value is kept for the tests that
  // follow. A length of 0 means there was nothing to restore, and the variable is then deleted
  // again.
  const DWORD savedLength = GetEnvironmentVariableW(L"KORVANTA_HOME", saved, 4096);
  SetEnvironmentVariableW(L"KORVANTA_HOME", folder_.path().wstring().c_str());
  EXPECT_EQ(DefaultPrivateFolder(), folder_ / "run");
  // A null value deletes the variable, so the next call has to fall back to the temporary folder.
  SetEnvironmentVariableW(L"KORVANTA_HOME", nullptr);
  const fs::path fallback = DefaultPrivateFolder();
  SetEnvironmentVariableW(L"KORVANTA_HOME", savedLength > 0 ? saved : nullptr);
  EXPECT_EQ(fallback, fs::temp_directory_path() / "korvanta");
}

TEST_F(WindowsFileStoreTest, PrivateWriteReplacesInOneStep) {
  const fs::path file = folder_ / "config.json";
  // The contents differ in letter and in length, so a mixture of the two, a cut-off one or a short
  // one with the long one's tail behind it matches neither.
  const std::string first(200000, 'a');
  const std::string second(70000, 'b');
  ASSERT_TRUE(store_.writePrivateFile(file, first).ok());

  // A reader running alongside sees one content or the other, whole, every time.
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const FileContent seen = store_.read(file, 1 << 20);
      // A file that is missing or cannot be read for a moment counts as torn too, not only mixed
      // bytes.
      if (seen.outcome != FileContent::Outcome::Read || (seen.bytes != first && seen.bytes != second)) ++torn;
      // A pause between reads: where the system cannot replace a file that is open (Wine,
      // file systems without POSIX renames) the writer waits for one.
      Sleep(1);
    }
  });
  bool allWritten = true;
  // Even rounds write second and then first, odd rounds first and then second. The last round, 99,
  // is odd, so the file ends up holding second, as checked below.
  for (int round = 0; round < 100; ++round) {
    // The call stands left of the &&, so each write still runs after an earlier one has failed.
    allWritten = store_.writePrivateFile(file, round % 2 == 0 ? second : first).ok() && allWritten;
    allWritten = store_.writeRunFile(file, round % 2 == 0 ? first : second).ok() && allWritten;
  }
  // The reader loops until it sees this, so it has to be set before the join, or the join would
  // never return.
  done = true;
  reader.join();
  EXPECT_TRUE(allWritten);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_TRUE(store_.read(file, 1 << 20).bytes == second);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);

  // Writing does not create the parent folder; a missing one is reported as ENOENT.
  const SysStatus missingFolder = store_.writePrivateFile(folder_ / "missing" / "f", "x");
  EXPECT_EQ(missingFolder.code, ENOENT) << missingFolder.message;
}

TEST_F(WindowsFileStoreTest, PrivateFileIsOwnerOnlyInAWiderFolder) {
  if (!daclsAreKept(folder_.path())) GTEST_SKIP() << kDaclsNotKept;
  // Everyone's entry here is inheritable, so a new file would normally receive it. The private
  // file must come out without it.
  ASSERT_TRUE(openToEveryone(folder_.path()));
  ASSERT_TRUE(store_.writePrivateFile(folder_ / "secret", "credentials").ok());
  expectOwnerOnly(folder_ / "secret");
}

TEST_F(WindowsFileStoreTest, AppendsFromThreadsStayWhole) {
  const fs::path file = folder_ / "core.log";
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes it while the threads run;
    // the other captures outlive the threads, which are joined below.
    writers.emplace_back([&, t] {
      // Each thread repeats one line of its own, newline included, and hands it over in a single
      // append: 9 characters of prefix, 300 letters and the newline make 310 bytes.
      const std::string line = "thread " + std::to_string(t) + " " + std::string(300, char('a' + t)) + "\n";
      for (int i = 0; i < kLines; ++i) store_.append(file, line);
    });
  }
  for (auto& writer : writers) writer.join();
  // 800 lines of 310 bytes are 248000 bytes, far below the 16 MiB limit, so the read is not
  // refused for size.
  std::istringstream lines(store_.read(file, 1 << 24).bytes);
  std::map<std::string, int> seen;
  for (std::string line; std::getline(lines, line);) ++seen[line];
  // Lines cut into each other would show up as extra keys here, and a lost append as a count below
  // 200.
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads));
  for (const auto& [line, times] : seen) EXPECT_EQ(times, kLines) << line.substr(0, 10);

  EXPECT_FALSE(store_.append(folder_ / "missing" / "x.log", "x"));
}

TEST_F(WindowsFileStoreTest, FollowedFileIsReadAsItGrows) {
  const fs::path file = folder_ / "follow.log";
  writeFile(file, "stale content");
  auto writer = store_.create(file);  // empties it
  ASSERT_TRUE(writer);
  auto reader = store_.follow(file);
  ASSERT_TRUE(reader);
  char buffer[64];
  // Zero bytes means nothing new yet, not the end: the same reader goes on to deliver what is
  // written later. It also shows that the stale content is gone.
  EXPECT_EQ(reader->read(buffer, sizeof buffer), 0u);

  ASSERT_TRUE(writer->write("first "));
  ASSERT_EQ(reader->read(buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), "first ");
  EXPECT_EQ(reader->read(buffer, sizeof buffer), 0u);
  ASSERT_TRUE(writer->write("second"));
  // The store appends while the writer still has the file open, and its byte must land behind the
  // writer's: 6 bytes of second and the plus sign make the 7 read next.
  ASSERT_TRUE(store_.append(file, "+"));
  ASSERT_EQ(reader->read(buffer, sizeof buffer), 7u);
  EXPECT_EQ(std::string(buffer, 7), "second+");

  // A file being followed can still be removed; it goes once the last reader lets go.
  writer.reset();
  EXPECT_TRUE(store_.remove(file));
  reader.reset();
  EXPECT_FALSE(store_.exists(file));
  EXPECT_EQ(store_.follow(folder_ / "never-written.log"), nullptr);
}

TEST_F(WindowsFileStoreTest, ReadTellsFilesFromEverythingElse) {
  writeFile(folder_ / "small", "12345");
  fs::create_directory(folder_ / "folder");
  struct Case {
    const char* name;
    std::uintmax_t limit;
    FileContent::Outcome outcome;
  };
  // The limit is inclusive: 5 bytes pass a limit of 5, while a limit of 4 gives NotAFile, the same
  // outcome as a folder, and not a shortened content.
  const Case cases[] = {
      {"small", 5, FileContent::Outcome::Read},
      {"small", 4, FileContent::Outcome::NotAFile},
      {"folder", 1000, FileContent::Outcome::NotAFile},
      {"missing", 1000, FileContent::Outcome::Missing},
  };
  for (const Case& c : cases) {
    const FileContent content = store_.read(folder_ / c.name, c.limit);
    EXPECT_EQ(content.outcome, c.outcome) << c.name << " limit " << c.limit;
    if (c.outcome == FileContent::Outcome::Read) EXPECT_EQ(content.bytes, "12345");
  }
  // Windows has separate errors for a missing file and a missing folder on the way to it; both
  // must come out as Missing.
  EXPECT_EQ(store_.read(folder_ / "missing-folder" / "file", 10).outcome, FileContent::Outcome::Missing);
  // The last 2 bytes of 12345 are 45. A limit beyond the size gives the whole file, and a missing
  // file gives no value, which differs from an empty string.
  EXPECT_EQ(store_.readEnd(folder_ / "small", 2), "45");
  EXPECT_EQ(store_.readEnd(folder_ / "small", 100), "12345");
  EXPECT_EQ(store_.readEnd(folder_ / "missing", 100), std::nullopt);
}

TEST_F(WindowsFileStoreTest, ReadRefusesALink) {
  writeFile(folder_ / "small", "12345");
  if (!makeLink(folder_ / "link", folder_ / "small", false)) GTEST_SKIP() << "file links cannot be made here";
  // The target is a 5-byte file well under the limit, so only the link can be the cause of the
  // refusal.
  EXPECT_EQ(store_.read(folder_ / "link", 1000).outcome, FileContent::Outcome::NotAFile);
}

TEST_F(WindowsFileStoreTest, ExistsRemoveAndRename) {
  writeFile(folder_ / "a", "A");
  writeFile(folder_ / "b", "B");
  EXPECT_TRUE(store_.exists(folder_ / "a"));
  EXPECT_TRUE(store_.exists(folder_.path()));
  EXPECT_FALSE(store_.exists(folder_ / "none"));
  EXPECT_FALSE(store_.exists(folder_ / "none" / "deeper"));

  EXPECT_TRUE(store_.rename(folder_ / "a", folder_ / "b"));  // over an existing file
  EXPECT_FALSE(store_.exists(folder_ / "a"));
  EXPECT_EQ(store_.read(folder_ / "b", 10).bytes, "A");
  // The source was moved away above, so this rename has nothing to move and must report failure.
  EXPECT_FALSE(store_.rename(folder_ / "a", folder_ / "c"));

  EXPECT_TRUE(store_.remove(folder_ / "b"));
  // Success means that the path is gone afterwards, not that this call removed it.
  EXPECT_TRUE(store_.remove(folder_ / "b"));  // already gone
  fs::create_directories(folder_ / "full" / "sub");
  // A folder that still holds something is refused and not emptied; its empty subfolder can be
  // removed.
  EXPECT_FALSE(store_.remove(folder_ / "full"));
  EXPECT_TRUE(store_.remove(folder_ / "full" / "sub"));
  EXPECT_FALSE(store_.exists(folder_ / "full" / "sub"));
}

TEST_F(WindowsFileStoreTest, LockIsExclusiveUntilReleased) {
  const fs::path file = folder_ / "service.lock";
  SysStatus error;
  auto first = store_.lock(file, error);
  ASSERT_TRUE(first) << error.message;
  EXPECT_TRUE(error.ok());

  // Locks belong to handles, so a second one in this process is refused as another
  // process's would be.
  auto second = store_.lock(file, error);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(error.code, EWOULDBLOCK) << error.message;

  // Destroying the lock object is what releases the lock; the file stays and can be locked again.
  first.reset();
  auto third = store_.lock(file, error);
  EXPECT_TRUE(third) << error.message;

  fs::create_directory(folder_ / "folder");
  EXPECT_EQ(store_.lock(folder_ / "folder", error), nullptr);
  EXPECT_FALSE(error.ok());
}

}  // namespace
}  // namespace korvanta
