#pragma once
// Wire bytes written out as a list of numbers, for codec tests.
#include <cstdint>
#include <initializer_list>

#include "channel/message_bytes.h"

namespace korvanta::testing {

inline MessageBytes bytes(std::initializer_list<int> values) {
  MessageBytes out;
  for (int value : values) out.push_back(static_cast<std::uint8_t>(value));
  return out;
}

}  // namespace korvanta::testing
