/*
 * Converts through localtime_s, which takes the destination first here and reports failure as
 * nonzero.
 */
#include "app/base/core/local_time.h"

namespace korvanta::app {

std::tm localTimeOf(std::time_t seconds) {
  std::tm local{};
  if (localtime_s(&local, &seconds) != 0) return std::tm{};
  return local;
}

}  // namespace korvanta::app
