#pragma once

// Child processes on Linux: posix_spawn with one pipe for standard output and standard
// error, standard input from /dev/null, no shell, and the child leading its own process
// group so that terminate() also reaches whatever it started.

#include <memory>

#include "runner/platform/process.h"

namespace korvanta {

// The process running as `pid` (its image and start time from /proc); absent for none,
// and for a zombie.
std::optional<ProcessIdentity> IdentifyLinuxProcess(int pid);
// SIGTERM to `process` (and its group when it leads one), SIGKILL after `waitMs`.
bool EndLinuxProcess(const ProcessIdentity& process, std::uint32_t waitMs);

class LinuxProcessLauncher final : public ProcessLauncher {
 public:
  std::unique_ptr<ChildProcess> spawn(const ProcessSpec& spec, SysStatus& error) override;
  std::optional<ProcessIdentity> identify(int pid) override;
  bool end(const ProcessIdentity& process, std::uint32_t waitMs) override;
};

}  // namespace korvanta
