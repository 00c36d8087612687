/*
 * Cuts a count into half-open index ranges: 10 with a limit of 4 gives 0 to 4, 4 to 8 and 8 to 10.
 */
#include "app/base/nodes/batch_ranges.h"

#include <algorithm>

namespace korvanta::app {

std::vector<std::pair<std::size_t, std::size_t>> batchRanges(std::size_t count, std::size_t limit) {
  // A limit of 0 would keep begin from advancing.
  limit = std::max<std::size_t>(limit, 1);
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t begin = 0; begin < count; begin += limit)
    ranges.emplace_back(begin, std::min(count, begin + limit));
  return ranges;
}

}  // namespace korvanta::app
