#pragma once
// Splitting a list into consecutive runs of bounded length.
#include <cstddef>
#include <utility>
#include <vector>

namespace korvanta::app {

// [begin, end) ranges covering 0..count in order, each at most `limit` long (a limit
// below one counts as one); none for an empty list.
std::vector<std::pair<std::size_t, std::size_t>> batchRanges(std::size_t count, std::size_t limit);

}  // namespace korvanta::app
