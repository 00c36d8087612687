#pragma once

// Child processes on Linux: posix_spawn with one pipe for standard output and standard
// error, standard input from /dev/null, no shell, and the child leading its own process
// group so that terminate() also reaches whatever it started.

#include <memory>

#include "runner/platform/process.h"

namespace korvanta {

class LinuxProcessLauncher final : public ProcessLauncher {
 public:
  std::unique_ptr<ChildProcess> spawn(const ProcessSpec& spec, SysStatus& error) override;
};

}  // namespace korvanta
