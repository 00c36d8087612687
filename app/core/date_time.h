#pragma once
// Date-times of the app module. Stored records hold whole milliseconds since the Unix
// epoch (the floor of the exact value); in memory a system-clock time point.
#include <chrono>
#include <cstdint>

namespace korvanta::app {

using DateTime = std::chrono::system_clock::time_point;

inline std::int64_t toEpochMs(DateTime t) {
  return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

inline DateTime fromEpochMs(std::int64_t ms) {
  return DateTime(std::chrono::duration_cast<DateTime::duration>(std::chrono::milliseconds(ms)));
}

inline std::int64_t epochMicrosNow() {
  return std::chrono::floor<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace korvanta::app
