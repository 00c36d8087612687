/*
 * Converts through localtime_r into a local struct, and returns a fresh zeroed one on failure.
 */
#include "app/base/core/local_time.h"

namespace korvanta::app {

std::tm localTimeOf(std::time_t seconds) {
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::tm{};
  return local;
}

}  // namespace korvanta::app
