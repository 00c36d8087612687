// Processes that are not this process's children: who runs as a pid (/proc), and ending
// one through a pidfd, so that the signal reaches the process that was checked even if
// its pid is reused in between.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <filesystem>
#include <system_error>
#include <thread>

#include "runner/platform/linux/process_launcher.h"
#include "runner/platform/linux/unique_fd.h"

namespace korvanta {

namespace {

// Field 22 of /proc/PID/stat: the start time in clock ticks since boot. The command
// name (field 2) may hold spaces and parentheses, so counting starts after its last ')'.
std::optional<std::uint64_t> startTimeOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::size_t position = nameEnd + 1;
  // After the name: field 3 (state) onwards; the start time is the 20th of those.
  for (int field = 3; field <= 22; ++field) {
    while (position < stat.size() && stat[position] == ' ') ++position;
    const std::size_t end = stat.find(' ', position);
    if (field == 22) {
      std::uint64_t ticks = 0;
      const char* first = stat.data() + position;
      const char* last = stat.data() + (end == std::string::npos ? stat.size() : end);
      const auto [stop, error] = std::from_chars(first, last, ticks);
      if (error != std::errc() || stop != last) return std::nullopt;
      return ticks;
    }
    if (end == std::string::npos) return std::nullopt;
    position = end;
  }
  return std::nullopt;
}

UniqueFd openPidFd(int pid) {
#ifdef SYS_pidfd_open
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return UniqueFd();
#endif
}

bool sendSignal(int pidFd, int pid, int signal) {
#ifdef SYS_pidfd_send_signal
  if (pidFd >= 0) return ::syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0) == 0;
#endif
  return ::kill(pid, signal) == 0;
}

// True once the process is gone within `waitMs`.
bool waitForEnd(int pidFd, const ProcessIdentity& process, std::uint32_t waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (pidFd >= 0) {
      pollfd entry{pidFd, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0))) > 0) return true;
    } else if (std::optional<ProcessIdentity> now = IdentifyLinuxProcess(process.pid); !now || *now != process) {
      return true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::optional<ProcessIdentity> now = IdentifyLinuxProcess(process.pid);
      return !now || *now != process;
    }
  }
}

}  // namespace

std::optional<ProcessIdentity> IdentifyLinuxProcess(int pid) {
  if (pid <= 0) return std::nullopt;
  std::error_code error;
  // A zombie has no image any more: it counts as gone.
  const std::filesystem::path image =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return std::nullopt;
  const std::optional<std::uint64_t> started = startTimeOf(pid);
  if (!started) return std::nullopt;
  return ProcessIdentity{pid, image.string(), *started};
}

bool EndLinuxProcess(const ProcessIdentity& process, std::uint32_t waitMs) {
  const UniqueFd pidFd = openPidFd(process.pid);
  // Checked after the pidfd is open: from here on it names the process that was checked.
  const std::optional<ProcessIdentity> now = IdentifyLinuxProcess(process.pid);
  if (!now || *now != process) return true;
  const bool leadsGroup = ::getpgid(process.pid) == process.pid;
  for (const int signal : {SIGTERM, SIGKILL}) {
    if (leadsGroup) ::kill(-process.pid, signal);
    if (!sendSignal(pidFd.get(), process.pid, signal) && errno == ESRCH) return true;
    if (waitForEnd(pidFd.get(), process, signal == SIGTERM ? waitMs : 1000)) return true;
  }
  return false;
}

std::optional<ProcessIdentity> LinuxProcessLauncher::identify(int pid) { return IdentifyLinuxProcess(pid); }

bool LinuxProcessLauncher::end(const ProcessIdentity& process, std::uint32_t waitMs) {
  return EndLinuxProcess(process, waitMs);
}

}  // namespace korvanta
