// Processes that are not this process's children: who runs as a pid, and ending one. Both
// look through one process handle, which keeps its process object alive: once the handle
// is open and the identity matches, the pid cannot have been reused for another process.
#include <windows.h>

#include <algorithm>
#include <string>

#include "runner/platform/windows/process_launcher.h"
#include "runner/platform/windows/win_text.h"
#include "runner/platform/windows/unique_handle.h"

namespace korvanta {

namespace {

using win::UniqueHandle;

// The longest path Win32 knows (\\?\ form), in UTF-16 units.
constexpr DWORD kMaxImagePath = 32768;
// How long end() waits at least for a killed process to be gone.
constexpr DWORD kMinEndWaitMs = 1000;

std::optional<std::string> imagePathOf(HANDLE process) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(process, 0, path.data(), &length)) {
      path.resize(length);
      return win::Narrow(path);
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= kMaxImagePath)
      return std::nullopt;
    path.resize(std::min<std::size_t>(path.size() * 2, kMaxImagePath));
  }
}

// The identity behind an open handle; absent once the process has ended, as a process
// that has exited counts as gone even while handles keep its object.
std::optional<ProcessIdentity> identityOf(HANDLE process, int pid) {
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code) || code != STILL_ACTIVE) return std::nullopt;
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
  std::optional<std::string> image = imagePathOf(process);
  if (!image) return std::nullopt;
  const std::uint64_t startTime =
      (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return ProcessIdentity{pid, std::move(*image), startTime};
}

}  // namespace

std::optional<ProcessIdentity> IdentifyWindowsProcess(int pid) {
  if (pid <= 0) return std::nullopt;
  UniqueHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process) return std::nullopt;
  return identityOf(process.get(), pid);
}

bool EndWindowsProcess(const ProcessIdentity& target, std::uint32_t waitMs) {
  if (target.pid <= 0) return true;
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                                   FALSE, static_cast<DWORD>(target.pid)));
  if (!process) {
    // No process has that pid any more, or one this user may not end: that one is
    // still there only when it is the very process asked for.
    if (GetLastError() == ERROR_INVALID_PARAMETER) return true;
    const std::optional<ProcessIdentity> now = IdentifyWindowsProcess(target.pid);
    return !now || *now != target;
  }
  const std::optional<ProcessIdentity> now = identityOf(process.get(), target.pid);
  if (!now || *now != target) return true;  // the one asked for is gone; this is another
  // As for a child: nothing to ask a hidden process politely with, so it is ended at once.
  if (!TerminateProcess(process.get(), 1) && WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0)
    return false;
  return WaitForSingleObject(process.get(), std::max<DWORD>(waitMs, kMinEndWaitMs)) == WAIT_OBJECT_0;
}

std::optional<ProcessIdentity> WindowsProcessLauncher::identify(int pid) {
  return IdentifyWindowsProcess(pid);
}

bool WindowsProcessLauncher::end(const ProcessIdentity& process, std::uint32_t waitMs) {
  return EndWindowsProcess(process, waitMs);
}

}  // namespace korvanta
