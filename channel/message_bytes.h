#pragma once

#include <cstdint>
#include <vector>

namespace korvanta {

// One encoded channel message as it crosses a messenger. An empty message is meaningful:
// it is the "not implemented" reply and the end of an event stream.
using MessageBytes = std::vector<std::uint8_t>;

}  // namespace korvanta
