// CoreBackend: the callbacks, the run and its workers, and the core's output. The
// monitor's loop is in core_monitor.cpp.

#include "runner/vpn/core_backend.h"

#include <array>
#include <chrono>
#include <utility>

#include "runner/vpn/output_lines.h"

namespace korvanta {

namespace {

// What a start keeps of the output of a core that exited during its first seconds.
constexpr std::size_t kEarlyOutputLimit = 64 * 1024;
constexpr std::size_t kOutputBufferSize = 4095;

}  // namespace

// Destroying a joinable std::thread ends the program, so the workers must have been joined by the
// time this runs.
CoreBackend::~CoreBackend() = default;

TrafficStats CoreBackend::GetTraffic() {
  std::lock_guard lock(trafficMutex_);
  return traffic_;
}

void CoreBackend::SetLogCallback(VpnLogCallback callback) {
  reporter_.setLogCallback(std::move(callback));
}

void CoreBackend::SetStateCallback(VpnStateCallback callback) {
  reporter_.setStateCallback(std::move(callback));
}

std::string CoreBackend::LastError() { return reporter_.lastError(); }

std::string CoreBackend::LogPath() { return logPath_.string(); }

// Clearing the callbacks waits for one that is still running, so this must not be called from
// inside a callback.
void CoreBackend::stopSilently() {
  reporter_.clearCallbacks();
  Stop();
}

void CoreBackend::endRun() {
  running_.store(false);
  // Taking the lock orders the flag before any worker's next look at it.
  { std::lock_guard lock(wakeMutex_); }
  // Several workers may be pausing at once, so all are woken, not just one.
  wake_.notify_all();
}

void CoreBackend::startWorker(std::function<void()> work) {
  workers_.emplace_back(std::move(work));
}

// Call endRun() first, or a worker still looping on the running flag may keep join() waiting. It
// must not run on a worker, since a thread cannot join itself. The list is emptied so that the
// next run starts with none.
void CoreBackend::joinWorkers() {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
}

void CoreBackend::releaseCore() {
  if (!child_) return;
  child_->closeOutput();
  child_.reset();
}

bool CoreBackend::sleepWhileRunning(std::uint32_t ms) {
  std::unique_lock lock(wakeMutex_);
  // The predicate ignores spurious wakeups and returns at once if the flag was cleared before the
  // wait began.
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running_.load(); });
  return running_.load();
}

bool CoreBackend::due(const std::optional<std::uint32_t>& last, std::uint32_t now,
                      std::uint32_t period) {
  // Unsigned subtraction survives the wrap of the 32-bit tick: with last 4294967290 and now 10 the
  // difference is 16, so a period of 10 is due.
  return !last || static_cast<std::uint32_t>(now - *last) >= period;
}

// `change` runs under trafficMutex_, so it should be brief and must not call GetTraffic().
void CoreBackend::changeTraffic(const std::function<void(TrafficStats&)>& change) {
  std::lock_guard lock(trafficMutex_);
  change(traffic_);
}

std::optional<std::string> CoreBackend::readOutput(
    const OutputTimings& timings, const std::function<void(std::string_view)>& bytes,
    const std::function<void(const std::string&)>& line) {
  if (!child_) return std::nullopt;
  OutputLines lines;
  std::array<char, kOutputBufferSize> buffer{};
  // endRun() interrupts the pause after an error but not a read in progress, so stopping can take
  // up to readTimeoutMs.
  while (running_.load()) {
    const OutputRead read = child_->readOutput(buffer.data(), buffer.size(), timings.readTimeoutMs);
    switch (read.status) {
      case ReadStatus::Timeout:
        continue;
      case ReadStatus::Error:
        sleepWhileRunning(timings.errorRetryMs);
        continue;
      case ReadStatus::Closed:
        // The core has exited and its output is drained.
        return lines.pending();
      case ReadStatus::Data:
        break;
    }
    const std::string_view piece(buffer.data(), read.bytes);
    // `piece` points into the buffer that the next read overwrites, so a receiver that keeps the
    // bytes must copy them.
    if (bytes) bytes(piece);
    for (const std::string& whole : lines.append(piece)) line(whole);
  }
  return std::nullopt;
}

std::string CoreBackend::drainEarlyOutput(ChildProcess& child, const std::string& linePrefix) {
  OutputLines lines;
  std::string output;
  std::array<char, 4096> buffer{};
  while (output.size() < kEarlyOutputLimit) {
    // A zero timeout takes only what is already there; the first read without data ends the loop,
    // so the start is not held up.
    const OutputRead read = child.readOutput(buffer.data(), buffer.size(), 0);
    if (read.status != ReadStatus::Data) break;
    output.append(buffer.data(), read.bytes);
    for (const std::string& line : lines.append({buffer.data(), read.bytes}))
      reporter_.sendLog(linePrefix + line);
  }
  if (!lines.pending().empty()) reporter_.sendLog(linePrefix + lines.pending());
  // The returned text is the raw output, without the prefix the log lines carry.
  return output;
}

}  // namespace korvanta
