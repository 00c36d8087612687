#pragma once

// The host's millisecond tick: a steady clock read as 32-bit unsigned milliseconds, so
// differences are taken in unsigned 32-bit arithmetic and survive the wrap.

#include <cstdint>

namespace korvanta {

std::uint32_t TickMs();

}  // namespace korvanta
