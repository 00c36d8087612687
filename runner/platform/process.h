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

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // The started child, or nullptr with `error` saying why.
  virtual std::unique_ptr<ChildProcess> spawn(const ProcessSpec& spec, SysStatus& error) = 0;
};

// Runs a child to completion and returns everything it printed (at most `limit` bytes
// are kept); absent when it could not be started or printed nothing. Waits up to
// `waitMs` for it to end after its output closes, then terminates it.
std::optional<std::string> RunCapture(ProcessLauncher& launcher, const ProcessSpec& spec,
                                      std::uint32_t waitMs = 5000,
                                      std::size_t limit = 4 * 1024 * 1024);

}  // namespace korvanta
