#include <algorithm>
#include <array>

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
  for (;;) {
    const OutputRead read = child->readOutput(chunk.data(), chunk.size(), kReadPollMs);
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

  if (!child->waitForExit(waitMs)) child->terminate(kTerminateGraceMs);
  if (output.empty()) return std::nullopt;
  return output;
}

}  // namespace korvanta
