#include "runner/platform/windows/process_launcher.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "runner/platform/windows/win_text.h"
#include "runner/platform/windows/unique_handle.h"

namespace korvanta {

namespace {

using Clock = std::chrono::steady_clock;

// How long terminate() waits for a killed child before leaving it to the system (a child
// stuck in a driver call must not hang the caller).
constexpr DWORD kAfterKillWaitMs = 5000;
// Anonymous pipes have no overlapped reads, so a read with a timeout looks at the pipe
// in steps this long.
constexpr auto kPipePollStep = std::chrono::milliseconds(20);
// What a child ended by terminate() or end() reads as its exit code.
constexpr UINT kKilledExitCode = 1;

using win::UniqueHandle;

// Jobs whose ChildProcess has gone while the child still runs. Never destroyed: the
// handles must stay open until the system closes them as this process ends, which is what
// takes the children down with it. An entry is dropped once its child has ended.
class OrphanJobs {
 public:
  static OrphanJobs& instance() {
    static OrphanJobs* jobs = new OrphanJobs;
    return *jobs;
  }

  void keep(UniqueHandle job, UniqueHandle process) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](const Entry& entry) {
      return WaitForSingleObject(entry.process.get(), 0) == WAIT_OBJECT_0;
    });
    entries_.push_back({std::move(job), std::move(process)});
  }

 private:
  struct Entry {
    UniqueHandle job;
    UniqueHandle process;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

class WindowsChildProcess final : public ChildProcess {
 public:
  WindowsChildProcess(int pid, UniqueHandle process, UniqueHandle job, HANDLE output)
      : pid_(pid), process_(std::move(process)), job_(std::move(job)), output_(output) {}

  // A child still running keeps its job alive in OrphanJobs; for one that has ended,
  // closing the job also ends whatever it started and left behind.
  ~WindowsChildProcess() override {
    closeOutput();
    if (!waitForExit(0)) OrphanJobs::instance().keep(std::move(job_), std::move(process_));
  }

  WindowsChildProcess(const WindowsChildProcess&) = delete;
  WindowsChildProcess& operator=(const WindowsChildProcess&) = delete;

  int pid() const override { return pid_; }

  bool waitForExit(std::uint32_t timeoutMs) override {
    return WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0;
  }

  std::optional<int> exitCode() override {
    // Asked of the handle's state rather than of STILL_ACTIVE, which a child may also
    // return as its own code.
    if (!waitForExit(0)) return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
    return static_cast<int>(code);
  }

  // A hidden child has no console and usually no window, so there is nothing to ask it
  // politely with (no SIGTERM; GenerateConsoleCtrlEvent needs a shared console). It is
  // ended at once, with everything it started (its job), and `waitMs` goes unused.
  void terminate(std::uint32_t /*waitMs*/) override {
    if (waitForExit(0)) return;
    if (!TerminateJobObject(job_.get(), kKilledExitCode))
      TerminateProcess(process_.get(), kKilledExitCode);
    waitForExit(kAfterKillWaitMs);
  }

  OutputRead readOutput(char* buffer, std::size_t size, std::uint32_t timeoutMs) override {
    const HANDLE pipe = output_.load();
    if (pipe == nullptr) return {ReadStatus::Closed, 0};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
        // Every writer has closed its end and what they wrote has been read.
        return {GetLastError() == ERROR_BROKEN_PIPE ? ReadStatus::Closed : ReadStatus::Error, 0};
      }
      if (available > 0) {
        // No more than is there, so ReadFile returns at once.
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, available));
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, wanted, &got, nullptr)) {
          return {GetLastError() == ERROR_BROKEN_PIPE ? ReadStatus::Closed : ReadStatus::Error, 0};
        }
        return {ReadStatus::Data, got};
      }
      const auto now = Clock::now();
      if (now >= deadline) return {ReadStatus::Timeout, 0};
      std::this_thread::sleep_for(std::min<Clock::duration>(kPipePollStep, deadline - now));
    }
  }

  void closeOutput() override {
    if (HANDLE pipe = output_.exchange(nullptr)) CloseHandle(pipe);
  }

 private:
  const int pid_;
  UniqueHandle process_;
  UniqueHandle job_;
  std::atomic<HANDLE> output_;
};

// One argument as CommandLineToArgvW reads it back: quoted when it holds a blank or a
// quote or is empty; inside quotes, backslashes are doubled where they precede a quote
// (or the closing quote) and a quote is escaped.
void appendArgument(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

SysStatus stepFailed(const std::string& step, DWORD code) {
  return SysStatus::failure(win::ErrnoFor(code), win::FormatCodeError(step, code));
}

// The attribute list that limits what the child inherits to the handles named in it.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  ~InheritedHandles() {
    if (initialized_) DeleteProcThreadAttributeList(list());
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  // 0 on success, else the Win32 error.
  DWORD build() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) return GetLastError();
    initialized_ = true;
    if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr))
      return GetLastError();
    return 0;
  }

  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool initialized_ = false;
};

UniqueHandle createKillOnCloseJob(DWORD& error) {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) {
    error = GetLastError();
    return nullptr;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    error = GetLastError();
    return nullptr;
  }
  return job;
}

bool isAbsoluteProgram(const std::wstring& program) {
  const std::filesystem::path path(program);
  return path.is_absolute();
}

}  // namespace

std::optional<std::wstring> WindowsCommandLine(const std::string& program,
                                               const std::vector<std::string>& arguments) {
  // A NUL would cut the command line short, silently dropping what follows.
  const auto hasNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  if (program.empty() || hasNul(program) || program.find('"') != std::string::npos)
    return std::nullopt;
  for (const auto& argument : arguments)
    if (hasNul(argument)) return std::nullopt;
  // The program name is read up to the closing quote, with no escapes at all, so it is
  // always quoted and may not hold a quote itself.
  std::wstring line = L"\"" + win::Widen(program) + L"\"";
  for (const auto& argument : arguments) {
    line += L' ';
    appendArgument(line, win::Widen(argument));
  }
  return line;
}

std::unique_ptr<ChildProcess> WindowsProcessLauncher::spawn(const ProcessSpec& spec,
                                                            SysStatus& error) {
  std::optional<std::wstring> commandLine = WindowsCommandLine(spec.program, spec.arguments);
  if (!commandLine) {
    error = SysStatus::failure(EINVAL, "cannot pass the program or its arguments on a command line");
    return nullptr;
  }
  const std::wstring program = win::Widen(spec.program);
  // Without a full path CreateProcessW would search the current folder and PATH.
  if (!isAbsoluteProgram(program)) {
    error = SysStatus::failure(EINVAL, "program is not a full path: " + spec.program);
    return nullptr;
  }

  // The read end stays with this process; only the write end (and NUL) is made
  // inheritable, and the attribute list below hands the child exactly those. A process
  // started meanwhile by code that passes no such list would inherit the write end too and
  // hold the pipe open, which is why every child of the host goes through this launcher.
  HANDLE readRaw = nullptr;
  HANDLE writeRaw = nullptr;
  if (!CreatePipe(&readRaw, &writeRaw, nullptr, 0)) {
    error = stepFailed("creating the output pipe", GetLastError());
    return nullptr;
  }
  UniqueHandle readEnd(readRaw);
  UniqueHandle writeEnd(writeRaw);
  if (!SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    error = stepFailed("making the output pipe inheritable", GetLastError());
    return nullptr;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));
  if (input.get() == INVALID_HANDLE_VALUE) {
    error = stepFailed("opening NUL for the child's input", GetLastError());
    return nullptr;
  }

  InheritedHandles inherited({writeEnd.get(), input.get()});
  if (const DWORD failed = inherited.build(); failed != 0) {
    error = stepFailed("limiting the handles the child inherits", failed);
    return nullptr;
  }

  DWORD jobError = 0;
  UniqueHandle job = createKillOnCloseJob(jobError);
  if (!job) {
    error = stepFailed("creating the child's job", jobError);
    return nullptr;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = writeEnd.get();
  startup.StartupInfo.hStdError = writeEnd.get();
  startup.lpAttributeList = inherited.list();

  const std::wstring folder = win::Widen(spec.workingDirectory);
  PROCESS_INFORMATION started{};
  // Suspended until it is in its job, so nothing it starts can escape the job.
  const BOOL created = CreateProcessW(
      nullptr, commandLine->data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
      nullptr, folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started);
  const DWORD createError = GetLastError();
  // The child holds its own copies now; the pipe reports Closed once those are gone.
  writeEnd.reset();
  input.reset();
  if (!created) {
    error = stepFailed("starting " + spec.program, createError);
    return nullptr;
  }
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);

  if (!AssignProcessToJobObject(job.get(), process.get())) {
    const DWORD failed = GetLastError();
    TerminateProcess(process.get(), kKilledExitCode);
    error = stepFailed("putting " + spec.program + " in its job", failed);
    return nullptr;
  }
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const DWORD failed = GetLastError();
    TerminateJobObject(job.get(), kKilledExitCode);
    error = stepFailed("resuming " + spec.program, failed);
    return nullptr;
  }
  error = SysStatus::success();
  return std::make_unique<WindowsChildProcess>(static_cast<int>(started.dwProcessId),
                                               std::move(process), std::move(job),
                                               readEnd.release());
}

}  // namespace korvanta
