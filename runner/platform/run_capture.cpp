#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "runner/platform/process.h"

namespace korvanta {

namespace {
// How long one read waits before the loop looks whether the child has already ended.
constexpr std::uint32_t kReadPollMs = 200;
// The grace a child that outlived its wait gets between SIGTERM and the kill.
constexpr std::uint32_t kTerminateGraceMs = 500;
}  // namespace

std::optional<std::string> RunCapture(ProcessLauncher& launcher, const ProcessSpec& spec,
                                      std::uint32_t waitMs, std::size_t limit) {
  SysStatus error;
  ProcessSpec query = spec;
  query.shortLived = true;
  auto child = launcher.spawn(query, error);
  if (!child) return std::nullopt;

  std::string output;
  std::array<char, 4096> chunk{};
  auto keep = [&](std::size_t bytes) {
    // Past the limit the pipe is still drained so that the child never blocks on it.
    if (output.size() < limit) output.append(chunk.data(), std::min(bytes, limit - output.size()));
  };
  // One deadline for the whole run: a child that stays alive without a word, or keeps
  // talking, must not hold its caller.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  const auto left = [&] {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<std::uint32_t>(std::max<std::int64_t>(rest.count(), 0));
  };
  for (;;) {
    if (left() == 0) break;
    const OutputRead read = child->readOutput(chunk.data(), chunk.size(), std::min(kReadPollMs, left()));
    if (read.status == ReadStatus::Data) {
      keep(read.bytes);
    } else if (read.status == ReadStatus::Timeout) {
      // A child that has ended but left a background process holding the pipe open
      // would otherwise keep us reading forever; take what is buffered and stop.
      if (!child->waitForExit(0)) continue;
      const OutputRead tail = child->readOutput(chunk.data(), chunk.size(), 0);
      if (tail.status != ReadStatus::Data) break;
      keep(tail.bytes);
    } else {
      break;  // Closed or Error
    }
  }
  child->closeOutput();

  if (!child->waitForExit(left())) child->terminate(kTerminateGraceMs);
  if (output.empty()) return std::nullopt;
  return output;
}

}  // namespace korvanta
