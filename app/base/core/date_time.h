#pragma once
// Date-times of the app module. Stored records hold whole milliseconds since the Unix
// epoch (the floor of the exact value); in memory a system-clock time point.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// ISO 8601 text as servers send it: "YYYY-MM-DD", optionally followed by "T" (or a space)
// and "HH:MM" or "HH:MM:SS" with any number of fraction digits (kept to the microsecond),
// then "Z", "+HH:MM", "+HHMM" or "+HH" (also "-"). Text without a zone is local time.
// Returns nothing for text that does not follow that form, names an impossible date or
// time, or lies outside what DateTime can hold.
std::optional<DateTime> parseIso8601(std::string_view text);

// UTC as "YYYY-MM-DDTHH:MM:SS.ffffffZ" (six fraction digits).
std::string toIso8601Utc(DateTime time);

}  // namespace korvanta::app
