#pragma once

// Child processes started hidden, with standard output and standard error joined in one
// pipe and no standard input.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/platform/sys_status.h"

namespace korvanta {

struct ProcessSpec {
  std::string program;                  // full path of the executable
  std::vector<std::string> arguments;   // without the program itself
  std::string workingDirectory;         // empty: the caller's
  // Ends by itself within moments (a query run to completion): not worth recording for
  // the clean-up after a crash.
  bool shortLived = false;
};

enum class ReadStatus { Data, Timeout, Closed, Error };

struct OutputRead {
  ReadStatus status = ReadStatus::Timeout;
  std::size_t bytes = 0;  // with Data
};

// A started child. Methods may be called from several threads, except that
// closeOutput() must not race a readOutput() in progress. Destroying the object closes
// the pipe but leaves a still-running child alone (terminate() first to end it).
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;

  virtual int pid() const = 0;
  // True when the child has ended within `timeoutMs` (0 = just look).
  virtual bool waitForExit(std::uint32_t timeoutMs) = 0;
  // The exit code once the child has ended; a child ended by signal N reads 128 + N.
  virtual std::optional<int> exitCode() = 0;
  // Asks the child to end (SIGTERM on Linux), waits up to `waitMs`, then kills it.
  virtual void terminate(std::uint32_t waitMs) = 0;
  // Reads up to `size` bytes of the child's output, waiting up to `timeoutMs` for some.
  // Closed once every writer has closed the pipe and it is drained.
  virtual OutputRead readOutput(char* buffer, std::size_t size, std::uint32_t timeoutMs) = 0;
  virtual void closeOutput() = 0;
};

// A running process as the system knows it. A pid is reused once its process has ended,
// so the executable and the start time tell whether a pid still names the same process.
struct ProcessIdentity {
  int pid = 0;
  std::string executable;       // full path of the running image
  std::uint64_t startTime = 0;  // in the system's own units (clock ticks since boot on Linux)

  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // The started child, or nullptr with `error` saying why.
  virtual std::unique_ptr<ChildProcess> spawn(const ProcessSpec& spec, SysStatus& error) = 0;

  // The process running as `pid` now; absent when there is none or it cannot be read.
  virtual std::optional<ProcessIdentity> identify(int pid) = 0;
  // Ends `process`, and the process group it leads, when its pid still names that very
  // process: asked first, killed after `waitMs`. Used for processes that are no longer
  // anyone's children. True when that process is gone (or was already).
  virtual bool end(const ProcessIdentity& process, std::uint32_t waitMs) = 0;
};

// Runs a child to completion and returns everything it printed (at most `limit` bytes
// are kept); absent when it could not be started or printed nothing. The whole run is
// bounded by `waitMs`: a child still running then (silent, or still printing) is
// terminated and what it printed so far is returned.
std::optional<std::string> RunCapture(ProcessLauncher& launcher, const ProcessSpec& spec,
                                      std::uint32_t waitMs = 5000,
                                      std::size_t limit = 4 * 1024 * 1024);

}  // namespace korvanta
