#pragma once
// Child processes for integration tests: long-running peers whose output goes to a log file,
// and short commands whose output is captured. The owner always kills and reaps its child;
// a child also dies with the test process (parent-death signal) if that is killed first.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "runner/platform/linux/unique_fd.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace korvanta::test_support {

using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

// The first executable called `name` in PATH.
inline std::optional<std::filesystem::path> findOnPath(std::string_view name) {
  const char* pathVariable = std::getenv("PATH");
  std::string_view rest = pathVariable ? pathVariable : "/usr/bin:/bin";
  while (true) {
    const auto colon = rest.find(':');
    const std::filesystem::path dir(std::string(rest.substr(0, colon)));
    if (!dir.empty()) {
      const auto candidate = dir / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// "exited with code N" / "killed by signal N", for failure messages.
inline std::string describeWaitStatus(int status) {
  if (WIFEXITED(status)) return "exited with code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "stopped (status " + std::to_string(status) + ")";
}

namespace detail {

using korvanta::UniqueFd;

// A pipe whose ends are not inherited by other children (close-on-exec).
struct Pipe {
  UniqueFd read;
  UniqueFd write;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    read = UniqueFd(fds[0]);
    write = UniqueFd(fds[1]);
  }
};

// Program path, argv and environment in the form execve takes, all built before fork: the
// test process has other threads, so the child may only make async-signal-safe calls.
class ExecImage {
 public:
  ExecImage(std::vector<std::string> argv, const EnvOverrides& overrides)
      : argv_(std::move(argv)) {
    if (argv_.empty()) throw std::invalid_argument("empty command line");
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      bool replaced = false;
      for (const auto& [key, value] : overrides)
        if (text.size() > key.size() && text.starts_with(key) && text[key.size()] == '=')
          replaced = true;
      if (!replaced) env_.emplace_back(text);
    }
    for (const auto& [key, value] : overrides) env_.push_back(key + "=" + value);
    for (auto& arg : argv_) argvPointers_.push_back(arg.data());
    argvPointers_.push_back(nullptr);
    for (auto& var : env_) envPointers_.push_back(var.data());
    envPointers_.push_back(nullptr);
  }

  const std::string& program() const { return argv_.front(); }
  char* const* argv() const { return argvPointers_.data(); }
  char* const* envp() const { return envPointers_.data(); }

 private:
  std::vector<std::string> argv_;
  std::vector<std::string> env_;
  std::vector<char*> argvPointers_;
  std::vector<char*> envPointers_;
};

// Starts the image with stdin on /dev/null and stdout/stderr on the given descriptors.
inline pid_t spawn(const ExecImage& image, int stdoutFd, int stderrFd) {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the test process is already gone
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    ::dup2(stdoutFd, STDOUT_FILENO);
    ::dup2(stderrFd, STDERR_FILENO);
    ::execve(image.program().c_str(), image.argv(), image.envp());
    constexpr char kMessage[] = "execve failed\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    ::_exit(127);
  }
  return pid;
}

// The wait status of `pid` once it has ended, or nothing if it is still running at `limit`.
inline std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;  // not our child any more: nothing to reap
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Reaps `pid`, killing it if it has not ended `grace` after SIGTERM.
inline int terminateAndReap(pid_t pid, std::chrono::milliseconds grace) {
  ::kill(pid, SIGTERM);
  if (const auto status = waitForExit(pid, grace)) return *status;
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace detail

// A long-running child (a proxy core, a server) whose stdout and stderr go to a log file.
class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> argv, std::filesystem::path logFile,
               const EnvOverrides& env = {})
      : logFile_(std::move(logFile)) {
    const detail::ExecImage image(std::move(argv), env);
    const detail::UniqueFd log(
        ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (log.get() < 0)
      throw std::system_error(errno, std::generic_category(), "open " + logFile_.string());
    pid_ = detail::spawn(image, log.get(), log.get());
  }
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Whether the child has not ended yet (reaps it when it has).
  bool running() {
    if (status_) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) status_ = status;
    return !status_;
  }

  // Sends `signal` while the child runs.
  void sendSignal(int signal) {
    if (!status_ && pid_ > 0) ::kill(pid_, signal);
  }

  // Waits up to `limit` for the child to end and gives its wait status; none if it still
  // runs then.
  std::optional<int> waitForExit(std::chrono::milliseconds limit) {
    if (!status_ && pid_ > 0) status_ = detail::waitForExit(pid_, limit);
    return status_;
  }

  // SIGTERM, then SIGKILL after a short grace; always reaps. Safe to call twice.
  void stop() {
    if (status_ || pid_ <= 0) return;
    status_ = detail::terminateAndReap(pid_, std::chrono::seconds(3));
  }

  std::string exitDescription() const {
    return status_ ? describeWaitStatus(*status_) : std::string("still running");
  }
  std::string output() const { return readFile(logFile_); }
  pid_t pid() const { return pid_; }

 private:
  std::filesystem::path logFile_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct CommandResult {
  int waitStatus = -1;
  bool timedOut = false;
  std::string out;
  std::string err;

  bool succeeded() const {
    return !timedOut && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
  }
  std::string describe() const {
    return (timedOut ? std::string("timed out, ") : std::string()) +
           describeWaitStatus(waitStatus) + "; stderr: " + err;
  }
};

// Runs a command to its end and captures stdout and stderr; a command still running at
// `timeout` is killed.
inline CommandResult runCommand(std::vector<std::string> argv, std::chrono::milliseconds timeout,
                                const EnvOverrides& env = {}) {
  const detail::ExecImage image(std::move(argv), env);
  detail::Pipe outPipe;
  detail::Pipe errPipe;
  const pid_t pid = detail::spawn(image, outPipe.write.get(), errPipe.write.get());
  outPipe.write.reset();
  errPipe.write.reset();

  CommandResult result;
  struct Stream {
    int fd;
    std::string* text;
    bool open = true;
  };
  Stream streams[] = {{outPipe.read.get(), &result.out}, {errPipe.read.get(), &result.err}};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (streams[0].open || streams[1].open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      break;
    }
    pollfd fds[2];
    nfds_t count = 0;
    Stream* polled[2];
    for (auto& stream : streams)
      if (stream.open) {
        fds[count] = {stream.fd, POLLIN, 0};
        polled[count++] = &stream;
      }
    const int ready = ::poll(fds, count, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0)
        polled[i]->text->append(buffer, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        polled[i]->open = false;
    }
  }
  // Both streams at their end means the command is exiting; one that lingers is ended.
  const auto status = result.timedOut ? std::nullopt
                                      : detail::waitForExit(pid, std::chrono::seconds(3));
  result.waitStatus = status ? *status : detail::terminateAndReap(pid, std::chrono::seconds(1));
  return result;
}

}  // namespace korvanta::test_support
