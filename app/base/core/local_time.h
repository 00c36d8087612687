#pragma once
// Broken-down local time for a moment, thread-safe on every system (std::localtime shares
// one buffer between threads): localtime_r on POSIX, localtime_s on Windows.
#include <ctime>

namespace korvanta::app {

// The fields of `seconds` in the local time zone; all zero when the system cannot convert
// it (a moment before 1970 on Windows, or far beyond any calendar).
std::tm localTimeOf(std::time_t seconds);

}  // namespace korvanta::app
