#include "runner/platform/private_folder.h"

#include <windows.h>
#include <aclapi.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runner/platform/windows/owner_only_security.h"
#include "runner/platform/windows/win_text.h"
#include "runner/platform/windows/unique_handle.h"

namespace korvanta {

namespace {

using win::UniqueHandle;

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

// How many temporary names WritePrivateFile tries before it gives up.
constexpr int kTemporaryNameAttempts = 32;
// WriteFile takes a DWORD; larger contents go in pieces of this size.
constexpr std::size_t kWriteChunk = 1u << 30;

SysStatus failure(int code, const std::filesystem::path& folder, const std::string& what) {
  return SysStatus::failure(code, "private folder " + folder.string() + " " + what);
}

SysStatus stepFailed(const std::string& step, DWORD code) {
  return SysStatus::failure(win::ErrnoFor(code), win::FormatCodeError(step, code));
}

std::wstring environmentVariable(const wchar_t* name) {
  std::wstring value(64, L'\0');
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return {};
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size asked for, terminator included
  }
}

std::filesystem::path temporaryFolder() {
  std::wstring path(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

// Each missing folder from the root down, created owner-only.
SysStatus makeFolders(const std::filesystem::path& folder, win::OwnerOnlySecurity& security) {
  std::filesystem::path partial = folder.root_path();
  for (const auto& part : folder.relative_path()) {
    partial /= part;
    const std::wstring name = partial.wstring();
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    if (!CreateDirectoryW(name.c_str(), security.attributes(true)) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      const DWORD code = GetLastError();
      return failure(win::ErrnoFor(code), folder,
                     "cannot be created at " + partial.string() + ": " + win::SystemErrorText(code));
    }
  }
  return SysStatus::success();
}

bool writeAll(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    const auto piece = static_cast<DWORD>(std::min(content.size(), kWriteChunk));
    DWORD written = 0;
    if (!WriteFile(file, content.data(), piece, &written, nullptr) || written == 0) return false;
    content.remove_prefix(written);
  }
  return true;
}

// SetFileInformationByHandle's FileRenameInfoEx flags (Windows 10 1607 and later; the SDK
// headers hide them below that version).
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(FileIdExtdDirectoryRestartInfo + 2);
// How long a plain rename is retried while another process has the old file open.
constexpr int kMoveAttempts = 50;
constexpr DWORD kMoveRetryMs = 20;

// Renames the open file over `target` the way rename() does on Linux: it succeeds while
// others have `target` open (with FILE_SHARE_DELETE, as the host's readers do), and those
// readers keep reading the old content. Needs NTFS on Windows 10 1809 or later.
DWORD renameWithPosixSemantics(HANDLE file, const std::wstring& target) {
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // Flags shares its place with the older BOOLEAN ReplaceIfExists.
  const DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, target.data(), nameBytes);
  if (SetFileInformationByHandle(file, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size())))
    return ERROR_SUCCESS;
  return GetLastError();
}

// The classic rename refuses to replace a file someone has open, so a reader of the old
// content is waited for a little.
DWORD moveOver(const std::wstring& from, const std::wstring& to, bool durable) {
  DWORD code = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0)))
      return ERROR_SUCCESS;
    code = GetLastError();
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) return code;
    Sleep(kMoveRetryMs);
  }
  return code;
}

std::wstring randomSuffix() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  wchar_t text[9];
  swprintf(text, 9, L"%08x", static_cast<unsigned>(generator()));
  return text;
}

}  // namespace

std::filesystem::path DefaultPrivateFolder() {
  // KORVANTA_HOME moves everything of a user's run, as it moves the store.
  const std::wstring home = environmentVariable(L"KORVANTA_HOME");
  if (!home.empty()) return std::filesystem::absolute(std::filesystem::path(home)) / "run";
  // The temporary folder is the user's own on Windows (under the profile).
  return temporaryFolder() / "korvanta";
}

SysStatus EnsurePrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return SysStatus::failure(EINVAL, "private folder path is empty");
  DWORD code = 0;
  std::optional<win::OwnerOnlySecurity> security = win::OwnerOnlySecurity::ForCurrentUser(code);
  if (!security) return failure(win::ErrnoFor(code), folder, "cannot be secured: " + win::SystemErrorText(code));
  if (SysStatus made = makeFolders(folder, *security); !made.ok()) return made;

  // Opened without following a link and without FILE_SHARE_DELETE: while the handle is
  // open the folder can be neither replaced nor moved, so the path the DACL is set on
  // below still names the folder checked here.
  const std::wstring name = folder.wstring();
  UniqueHandle handle(CreateFileW(name.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    code = GetLastError();
    return failure(win::ErrnoFor(code), folder, "cannot be opened: " + win::SystemErrorText(code));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) {
    code = GetLastError();
    return failure(win::ErrnoFor(code), folder, "cannot be inspected: " + win::SystemErrorText(code));
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return failure(ELOOP, folder, "is a link or junction; refusing it");
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return failure(ENOTDIR, folder, "exists but is not a folder");

  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  code = GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                         nullptr, nullptr, &descriptor);
  const std::unique_ptr<void, LocalFreer> descriptorMemory(descriptor);
  if (code != ERROR_SUCCESS)
    return failure(win::ErrnoFor(code), folder, "owner cannot be read: " + win::SystemErrorText(code));
  if (!win::IsOwnedByCurrentUser(owner, *security))
    return failure(EPERM, folder, "is owned by another account, not by this user; refusing it");

  // By name rather than by handle so that the narrower entries also reach what is already
  // inside (SetNamedSecurityInfoW passes inheritable entries down).
  code = SetNamedSecurityInfoW(const_cast<wchar_t*>(name.c_str()), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, security->dacl(true), nullptr);
  if (code != ERROR_SUCCESS)
    return failure(win::ErrnoFor(code), folder, "cannot be made owner-only: " + win::SystemErrorText(code));
  return SysStatus::success();
}

SysStatus WritePrivateFile(const std::filesystem::path& file, std::string_view content,
                           FileDurability durability) {
  const bool durable = durability == FileDurability::SurvivesPowerLoss;
  DWORD code = 0;
  std::optional<win::OwnerOnlySecurity> security = win::OwnerOnlySecurity::ForCurrentUser(code);
  if (!security) return stepFailed("reading this user's identity", code);

  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  std::wstring temporary;
  UniqueHandle handle;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = (folder / (L"." + file.filename().wstring() + L".korvanta-" + randomSuffix())).wstring();
    // CREATE_NEW: never an existing name (or a link someone placed there).
    handle.reset(CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, security->attributes(false),
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() != INVALID_HANDLE_VALUE) break;
    code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
      return stepFailed("creating a temporary file in " + folder.string(), code);
  }
  if (handle.get() == INVALID_HANDLE_VALUE)
    return stepFailed("creating a temporary file in " + folder.string(), code);

  const auto abandon = [&](const std::string& step) {
    const DWORD failed = GetLastError();
    handle.reset();
    DeleteFileW(temporary.c_str());
    return stepFailed(step, failed);
  };
  const std::string temporaryText = win::Narrow(temporary);
  if (!writeAll(handle.get(), content)) return abandon("writing " + temporaryText);
  if (durable && !FlushFileBuffers(handle.get())) return abandon("writing " + temporaryText);
  const std::filesystem::path target = std::filesystem::absolute(file);
  code = renameWithPosixSemantics(handle.get(), target.wstring());
  if (code == ERROR_SUCCESS) return SysStatus::success();
  // Not there (FAT, older systems, Wine), or refused while the old file is open: the
  // classic rename, which waits a little for readers of the old file.
  if (!CloseHandle(handle.release())) return abandon("writing " + temporaryText);
  code = moveOver(temporary, target.wstring(), durable);
  if (code != ERROR_SUCCESS) {
    DeleteFileW(temporary.c_str());
    return stepFailed("renaming " + temporaryText + " over " + file.string(), code);
  }
  return SysStatus::success();
}

}  // namespace korvanta
