#pragma once

// Child processes on Windows: CreateProcessW with no shell, hidden (no console window), one
// anonymous pipe for standard output and standard error, standard input from NUL, and the
// child in a job object of its own so that terminate() also reaches whatever it started.
//
// Each job is created with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE and its handle is never
// inheritable. The ChildProcess holds it; when the ChildProcess goes away while the child
// still runs, the handle is kept process-wide until this process ends. So a destroyed
// ChildProcess leaves its child running, as the interface promises, yet the cores never
// outlive the host: however the host ends (a crash, a kill from the task manager), the
// system closes that last handle and ends every process in the job.

#include <memory>

#include "runner/platform/process.h"

namespace korvanta {

// The process running as `pid` (its image path and creation time in 100-ns FILETIME
// units); absent for none, and for one that has already ended.
std::optional<ProcessIdentity> IdentifyWindowsProcess(int pid);
// Ends `process` when `pid` still names that very process (same image, same creation
// time), waiting up to `waitMs` for it to be gone.
bool EndWindowsProcess(const ProcessIdentity& process, std::uint32_t waitMs);

// The command line CreateProcessW gets for `program` and `arguments`, quoted so that
// CommandLineToArgvW (and the C runtime) split it back into exactly these strings;
// absent when that cannot be done (a program path holding a quote, a NUL in any string).
std::optional<std::wstring> WindowsCommandLine(const std::string& program,
                                               const std::vector<std::string>& arguments);

class WindowsProcessLauncher final : public ProcessLauncher {
 public:
  std::unique_ptr<ChildProcess> spawn(const ProcessSpec& spec, SysStatus& error) override;
  std::optional<ProcessIdentity> identify(int pid) override;
  bool end(const ProcessIdentity& process, std::uint32_t waitMs) override;
};

}  // namespace korvanta
