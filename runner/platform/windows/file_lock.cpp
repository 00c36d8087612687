#include "runner/platform/file_lock.h"

#include <windows.h>

#include <cerrno>

#include "runner/platform/windows/owner_only_security.h"
#include "runner/platform/windows/win_text.h"

namespace korvanta {

namespace {

class WindowsFileLock final : public FileLock {
 public:
  explicit WindowsFileLock(HANDLE file) : file_(file) {}
  ~WindowsFileLock() override {
    // Released at once here; a closed handle's locks go only when the system gets to it.
    OVERLAPPED at{};
    UnlockFileEx(file_, 0, 1, 0, &at);
    CloseHandle(file_);
  }
  WindowsFileLock(const WindowsFileLock&) = delete;
  WindowsFileLock& operator=(const WindowsFileLock&) = delete;

 private:
  HANDLE file_;
};

}  // namespace

std::unique_ptr<FileLock> FileLock::TryAcquire(const std::filesystem::path& file, SysStatus& error) {
  DWORD code = 0;
  std::optional<win::OwnerOnlySecurity> security = win::OwnerOnlySecurity::ForCurrentUser(code);
  if (!security) {
    error = win::FromWin32(code);
    return nullptr;
  }
  // The link itself when `file` is one, so that it can be refused below.
  HANDLE handle = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              security->attributes(false), OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = win::FromWin32(GetLastError());
    return nullptr;
  }
  auto held = std::make_unique<WindowsFileLock>(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    error = win::FromWin32(GetLastError());
    return nullptr;
  }
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    error = SysStatus::failure(ELOOP, "lock file " + file.string() + " is not a plain file");
    return nullptr;
  }
  // One byte is enough: the lock says who owns the folder, the file holds nothing. Locks
  // belong to the handle, so a second TryAcquire in this same process is refused too.
  OVERLAPPED at{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    code = GetLastError();
    error = win::Failure(code == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : win::ErrnoFor(code), code);
    return nullptr;
  }
  error = SysStatus::success();
  return held;
}

}  // namespace korvanta
