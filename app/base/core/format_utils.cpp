/*
 * Formats sizes, speeds, dates and durations into small stack buffers with snprintf and returns
 * them as strings. Sizes and durations below zero are shown as zero, and dates go through
 * localTimeOf.
 */
#include "app/base/core/format_utils.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "app/base/core/local_time.h"

namespace korvanta::app::FormatUtils {

std::string formatBytes(std::int64_t bytes) {
  if (bytes < 1) return "0 B";
  constexpr std::array<const char*, 6> kUnits = {"B", "KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // The second test keeps the index inside the array, so values beyond PB just grow: the largest
  // 64-bit count reads "8192.00 PB".
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
  return text;
}

std::string formatSpeed(std::int64_t bytesPerSecond) { return formatBytes(bytesPerSecond) + "/s"; }

std::string formatDate(DateTime time) {
  // Floors to whole seconds so that a time before 1970 is not rounded up towards the epoch: half a
  // second before it becomes -1, not 0.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(time));
  const std::tm local = localTimeOf(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  return text;
}

std::string formatDuration(std::chrono::microseconds duration) {
  using namespace std::chrono;
  const long long total = duration.count() > 0 ? duration_cast<seconds>(duration).count() : 0;
  // 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds: "01:02:05".
  const long long hours = total / 3600;
  const long long minutes = total / 60 % 60;
  const long long secs = total % 60;
  char text[64];
  if (hours == 0)
    std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, secs);
  else
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", hours, minutes, secs);
  return text;
}

}  // namespace korvanta::app::FormatUtils
