/*
 * Plays child processes without starting any: output comes from queued chunks, and a child ends at
 * a scripted time or through a call. spawn() hands the caller a handle to a shared
 * FakeChildProcess and keeps the ones that are not stats queries, so a test can steer them through
 * lastChild(). Each child has its own mutex and condition variable, which wake blocked waits and
 * reads when another thread changes it. No thread stands behind a scripted exit; it takes effect
 * when a method next checks the clock.
 */
#include "runner/platform/fake/fake_process_launcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvanta {

namespace {

constexpr int kSigterm = 15;

// What spawn() hands out: the caller owns this handle, the launcher keeps the child
// itself for the test to look at. Dropping the handle closes the pipe, as a real one does.
class ChildHandle final : public ChildProcess {
 public:
  explicit ChildHandle(std::shared_ptr<FakeChildProcess> child) : child_(std::move(child)) {}
  // Only the output closes; the child is not ended, so identify() can still find it.
  ~ChildHandle() override { child_->closeOutput(); }

  int pid() const override { return child_->pid(); }
  bool waitForExit(std::uint32_t timeoutMs) override { return child_->waitForExit(timeoutMs); }
  std::optional<int> exitCode() override { return child_->exitCode(); }
  void terminate(std::uint32_t waitMs) override { child_->terminate(waitMs); }
  OutputRead readOutput(char* buffer, std::size_t size, std::uint32_t timeoutMs) override {
    return child_->readOutput(buffer, size, timeoutMs);
  }
  void closeOutput() override { child_->closeOutput(); }

 private:
  std::shared_ptr<FakeChildProcess> child_;
};

}  // namespace

// ---- FakeChildProcess --------------------------------------------------------------

FakeChildProcess::FakeChildProcess(int pid, FakeProcessScript script)
    : pid_(pid), started_(Clock::now()), script_(std::move(script)) {
  for (std::string& chunk : script_.outputChunks) {
    // An empty chunk would make readOutput answer Data with 0 bytes, so none is queued.
    if (!chunk.empty()) output_.push_back(std::move(chunk));
  }
  script_.outputChunks.clear();
}

bool FakeChildProcess::exitedLocked() {
  // Needs mutex_ held. Once ended_ is set the script is not consulted again, so a code set by
  // terminate or exitNow is not overwritten when the scripted time passes.
  if (!ended_ && script_.exitAfterMs &&
      Clock::now() >= started_ + std::chrono::milliseconds(*script_.exitAfterMs)) {
    ended_ = true;
    if (script_.exitCodeReadable) code_ = script_.exitCode;
  }
  return ended_;
}

bool FakeChildProcess::waitForExit(std::uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Checked before the deadline, so a timeout of 0 works as a poll.
    if (exitedLocked()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // Nothing notifies at the scripted exit, so the sleep ends at that time or the deadline,
    // whichever is first: a wait of 1000 ms begun at the start of a child that exits after 200 ms
    // wakes at about 200 ms. An early wake just runs the loop again.
    auto wake = deadline;
    if (script_.exitAfterMs) {
      wake = std::min(wake, started_ + std::chrono::milliseconds(*script_.exitAfterMs));
    }
    changed_.wait_until(lock, wake);
  }
}

std::optional<int> FakeChildProcess::exitCode() {
  std::lock_guard lock(mutex_);
  // Absent can mean still running, or ended with no readable code; waitForExit(0) tells them
  // apart.
  if (!exitedLocked()) return std::nullopt;
  return code_;
}

void FakeChildProcess::terminate(std::uint32_t) {
  std::lock_guard lock(mutex_);
  ++terminateCount_;
  // The child ends at once with 128 + 15 = 143, the code a shell reports after SIGTERM. One that
  // had already ended keeps its code, but the call is still counted.
  if (!exitedLocked()) {
    ended_ = true;
    code_ = 128 + kSigterm;
  }
  changed_.notify_all();
}

OutputRead FakeChildProcess::readOutput(char* buffer, std::size_t size, std::uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (outputClosed_) return {ReadStatus::Error, 0};
    // Comes before the exit check, so output left by an ended child can still be read.
    if (!output_.empty()) {
      std::string& chunk = output_.front();
      // One read takes from the first chunk only and never joins two: "abcdef" read with a size of
      // 4 gives "abcd", then "ef".
      const std::size_t bytes = std::min(size, chunk.size());
      std::memcpy(buffer, chunk.data(), bytes);
      chunk.erase(0, bytes);
      if (chunk.empty()) output_.pop_front();
      return {ReadStatus::Data, bytes};
    }
    // Drained, and the only writer (the child) has gone.
    if (exitedLocked()) return {ReadStatus::Closed, 0};
    const auto now = Clock::now();
    if (now >= deadline) return {ReadStatus::Timeout, 0};
    auto wake = deadline;
    if (script_.exitAfterMs) {
      wake = std::min(wake, started_ + std::chrono::milliseconds(*script_.exitAfterMs));
    }
    changed_.wait_until(lock, wake);
  }
}

void FakeChildProcess::closeOutput() {
  std::lock_guard lock(mutex_);
  // Output not yet read is lost to the reader: readOutput, including one blocked right now,
  // answers Error from here on.
  outputClosed_ = true;
  changed_.notify_all();
}

void FakeChildProcess::pushOutput(std::string chunk) {
  std::lock_guard lock(mutex_);
  if (!chunk.empty()) output_.push_back(std::move(chunk));
  changed_.notify_all();
}

void FakeChildProcess::exitNow(std::optional<int> code) {
  std::lock_guard lock(mutex_);
  if (!ended_) {
    ended_ = true;
    code_ = code;
  }
  changed_.notify_all();
}

int FakeChildProcess::terminateCount() const {
  std::lock_guard lock(mutex_);
  return terminateCount_;
}

bool FakeChildProcess::outputClosed() const {
  std::lock_guard lock(mutex_);
  return outputClosed_;
}

bool FakeChildProcess::exited() {
  std::lock_guard lock(mutex_);
  return exitedLocked();
}

// ---- FakeProcessLauncher -----------------------------------------------------------

bool FakeProcessLauncher::isStatsQuery(const ProcessSpec& spec) {
  return spec.arguments.size() >= 2 && spec.arguments[0] == "api" &&
         spec.arguments[1] == "statsquery";
}

std::unique_ptr<ChildProcess> FakeProcessLauncher::spawn(const ProcessSpec& spec,
                                                         SysStatus& error) {
  std::function<void(const ProcessSpec&)> observer;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock but called without it, so the observer can use the launcher without a
    // deadlock. It runs before the refusal and the script are read, so what it sets applies to
    // this very spawn.
    observer = spawnObserver_;
  }
  if (observer) observer(spec);
  std::lock_guard lock(mutex_);
  // Refused spawns are recorded as well, but they use no pid and do not count as runs.
  specs_.push_back(spec);
  if (!refusal_.ok()) {
    error = refusal_;
    return nullptr;
  }
  error = SysStatus::success();
  const int pid = nextPid_++;
  // A stats query ends at once with its output still readable. It is kept out of lastChild_ and
  // running_, so it does not displace the run a test is looking at, and identify() does not find
  // it.
  if (isStatsQuery(spec)) {
    ++statsQueries_;
    FakeProcessScript query;
    if (statsOutput_) query.outputChunks = {*statsOutput_};
    query.exitAfterMs = 0;
    return std::make_unique<ChildHandle>(std::make_shared<FakeChildProcess>(pid, std::move(query)));
  }
  ++runSpawns_;
  lastChild_ = std::make_shared<FakeChildProcess>(pid, script_);
  running_.emplace_back(lastChild_, spec.program);
  return std::make_unique<ChildHandle>(lastChild_);
}

std::optional<ProcessIdentity> FakeProcessLauncher::identify(int pid) {
  std::lock_guard lock(mutex_);
  // Ended children stay in running_, so exited() has to filter them out. The pid doubles as the
  // start time, which end() expects back.
  for (const auto& [child, program] : running_)
    if (child->pid() == pid && !child->exited())
      return ProcessIdentity{pid, program, static_cast<std::uint64_t>(pid)};
  return std::nullopt;
}

bool FakeProcessLauncher::end(const ProcessIdentity& process, std::uint32_t waitMs) {
  std::shared_ptr<FakeChildProcess> target;
  {
    std::lock_guard lock(mutex_);
    // Pid, program and start time must all agree, so an outdated identity ends nothing; the answer
    // is true either way.
    for (const auto& [child, program] : running_)
      if (child->pid() == process.pid && program == process.executable &&
          static_cast<std::uint64_t>(process.pid) == process.startTime)
        target = child;
  }
  if (target) target->terminate(waitMs);
  return true;
}

void FakeProcessLauncher::setScript(FakeProcessScript script) {
  std::lock_guard lock(mutex_);
  // Applies to later spawns; children already made keep their own copy.
  script_ = std::move(script);
}

void FakeProcessLauncher::refuseSpawns(SysStatus error) {
  std::lock_guard lock(mutex_);
  // A success status lets spawns through again.
  refusal_ = std::move(error);
}

void FakeProcessLauncher::setStatsOutput(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  statsOutput_ = std::move(text);
}

void FakeProcessLauncher::onSpawn(std::function<void(const ProcessSpec&)> observer) {
  std::lock_guard lock(mutex_);
  spawnObserver_ = std::move(observer);
}

std::vector<ProcessSpec> FakeProcessLauncher::specs() const {
  std::lock_guard lock(mutex_);
  return specs_;
}

std::size_t FakeProcessLauncher::runSpawnCount() const {
  std::lock_guard lock(mutex_);
  return runSpawns_;
}

std::size_t FakeProcessLauncher::statsQueryCount() const {
  std::lock_guard lock(mutex_);
  return statsQueries_;
}

std::shared_ptr<FakeChildProcess> FakeProcessLauncher::lastChild() const {
  std::lock_guard lock(mutex_);
  // Shared with the handle, so a test can still check the child after the caller dropped it.
  return lastChild_;
}

}  // namespace korvanta
