#include "runner/platform/clock.h"

#include <chrono>

namespace korvanta {

std::uint32_t TickMs() {
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
  // Keep the low 32 bits: callers subtract ticks in unsigned 32-bit arithmetic.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

}  // namespace korvanta
