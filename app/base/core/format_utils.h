#pragma once
// Byte, speed, date and duration texts shared by the screens.
#include <chrono>
#include <cstdint>
#include <string>

#include "app/base/core/date_time.h"

namespace korvanta::app::FormatUtils {

// "0 B" below one byte, else two decimals and a binary unit up to PB: 1536 -> "1.50 KB".
std::string formatBytes(std::int64_t bytes);
// formatBytes followed by "/s".
std::string formatSpeed(std::int64_t bytesPerSecond);
// Local time as "YYYY-MM-DD HH:MM" (the year unpadded).
std::string formatDate(DateTime time);
// "MM:SS" under an hour, else "HH:MM:SS" (hours may run past two digits). A negative
// duration shows as zero.
std::string formatDuration(std::chrono::microseconds duration);

}  // namespace korvanta::app::FormatUtils
