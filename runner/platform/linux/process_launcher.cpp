#include "runner/platform/linux/process_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace korvanta {

namespace {

using Clock = std::chrono::steady_clock;

// How long terminate() waits for a killed child to be reaped before leaving that to
// the destructor (a child stuck in an uninterruptible sleep must not hang the caller).
constexpr std::uint32_t kAfterKillWaitMs = 5000;
// The wait between two looks when no pidfd is available (kernels before 5.3).
constexpr auto kReapPollInterval = std::chrono::milliseconds(10);

int pollTimeout(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // close-on-exec by default
#else
  (void)pid;
  return -1;
#endif
}

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

class LinuxChildProcess final : public ChildProcess {
 public:
  LinuxChildProcess(pid_t pid, int outputFd, int pidFd)
      : pid_(pid), outputFd_(outputFd), pidFd_(pidFd) {}

  ~LinuxChildProcess() override {
    closeOutput();
    bool ended;
    {
      std::lock_guard lock(mutex_);
      ended = reapLocked();
    }
    closeQuietly(pidFd_);
    if (!ended) reapWhenItEnds(pid_);
  }

  LinuxChildProcess(const LinuxChildProcess&) = delete;
  LinuxChildProcess& operator=(const LinuxChildProcess&) = delete;

  int pid() const override { return pid_; }

  bool waitForExit(std::uint32_t timeoutMs) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (reapLocked()) return true;
      }
      const int timeout = pollTimeout(deadline);
      if (timeout == 0) return false;
      if (pidFd_ >= 0) {
        // Readable once the child has ended; the reaping itself happens under the lock.
        pollfd entry{pidFd_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, timeout);
        if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(kReapPollInterval);
      } else {
        std::this_thread::sleep_for(
            std::min<Clock::duration>(kReapPollInterval, deadline - Clock::now()));
      }
    }
  }

  std::optional<int> exitCode() override {
    std::lock_guard lock(mutex_);
    reapLocked();
    return exitCode_;
  }

  void terminate(std::uint32_t waitMs) override {
    if (!signalIfRunning(SIGTERM)) return;
    if (waitForExit(waitMs)) return;
    if (!signalIfRunning(SIGKILL)) return;
    waitForExit(kAfterKillWaitMs);
  }

  OutputRead readOutput(char* buffer, std::size_t size, std::uint32_t timeoutMs) override {
    const int fd = outputFd_.load();
    if (fd < 0) return {ReadStatus::Closed, 0};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      pollfd entry{fd, POLLIN, 0};
      const int ready = ::poll(&entry, 1, pollTimeout(deadline));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return {ReadStatus::Error, 0};
      }
      if (ready == 0) return {ReadStatus::Timeout, 0};
      const ssize_t got = ::read(fd, buffer, size);
      if (got > 0) return {ReadStatus::Data, static_cast<std::size_t>(got)};
      if (got == 0) return {ReadStatus::Closed, 0};
      if (errno == EINTR || errno == EAGAIN) {
        if (pollTimeout(deadline) == 0) return {ReadStatus::Timeout, 0};
        continue;
      }
      return {ReadStatus::Error, 0};
    }
  }

  void closeOutput() override { closeQuietly(outputFd_.exchange(-1)); }

 private:
  // Collects the child's status without blocking. The only waitpid on this pid besides
  // the destructor's hand-off, always under mutex_, so the pid is never signalled after
  // it has been reaped (and perhaps reused).
  bool reapLocked() {
    if (reaped_) return true;
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    if (got < 0) {
      // ECHILD: someone else reaped it (SIGCHLD ignored, or a waitpid(-1) elsewhere);
      // it has ended but its code is lost.
      if (errno != ECHILD) return false;
      reaped_ = true;
      return true;
    }
    reaped_ = true;
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) exitCode_ = 128 + WTERMSIG(status);
    return true;
  }

  // Signals the child's process group, and the child itself in case it left the group.
  // False when the child has already ended.
  bool signalIfRunning(int signal) {
    std::lock_guard lock(mutex_);
    if (reapLocked()) return false;
    ::kill(-pid_, signal);
    ::kill(pid_, signal);
    return true;
  }

  // A child still running when its owner lets go is reaped in the background when it
  // ends, so that it never lingers as a zombie.
  static void reapWhenItEnds(pid_t pid) {
    try {
      std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    } catch (...) {
      // No thread to spare: the child stays unreaped until this process ends.
    }
  }

  const pid_t pid_;
  std::atomic<int> outputFd_;
  const int pidFd_;
  std::mutex mutex_;
  bool reaped_ = false;
  std::optional<int> exitCode_;
};

// posix_spawn's attribute and file-action objects, destroyed however spawn() returns.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

int prepare(SpawnSetup& setup, const ProcessSpec& spec, int writeEnd) {
  int rc = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null",
                                            O_RDONLY, 0);
  // dup2 clears close-on-exec on the copies; the original write end closes at exec.
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, STDERR_FILENO);
  if (rc == 0 && !spec.workingDirectory.empty())
    rc = posix_spawn_file_actions_addchdir_np(&setup.actions, spec.workingDirectory.c_str());
#if __GLIBC_PREREQ(2, 34)
  // Descriptors the host opened without close-on-exec stay out of the child.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
#endif
  if (rc != 0) return rc;

  // Its own process group; no blocked signals and default handling of every signal, so
  // that a signal the host ignores (SIGPIPE) is not ignored by the child too.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  rc = posix_spawnattr_setflags(&setup.attributes,
                                POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                    POSIX_SPAWN_SETSIGDEF);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&setup.attributes, 0);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attributes, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attributes, &all);
  return rc;
}

}  // namespace

std::unique_ptr<ChildProcess> LinuxProcessLauncher::spawn(const ProcessSpec& spec,
                                                          SysStatus& error) {
  int ends[2];
  // Close-on-exec on both ends so that a child spawned at the same time by another
  // thread does not inherit them (an inherited write end would keep the pipe open).
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    error = SysStatus::fromErrno(errno);
    return nullptr;
  }
  const int readEnd = ends[0];
  const int writeEnd = ends[1];
  ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);

  std::vector<char*> argv;
  argv.reserve(spec.arguments.size() + 2);
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc;
  {
    SpawnSetup setup;
    rc = prepare(setup, spec, writeEnd);
    // glibc reports a failed exec (missing program, no permission) as the result here.
    if (rc == 0)
      rc = ::posix_spawn(&pid, spec.program.c_str(), &setup.actions, &setup.attributes,
                         argv.data(), environ);
  }
  ::close(writeEnd);
  if (rc != 0) {
    ::close(readEnd);
    error = SysStatus::fromErrno(rc);
    return nullptr;
  }
  error = SysStatus::success();
  return std::make_unique<LinuxChildProcess>(pid, readEnd, openPidFd(pid));
}

}  // namespace korvanta
