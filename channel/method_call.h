#pragma once

#include <string>

#include "channel/encodable_value.h"

namespace korvanta {

// One request on a method channel. A call made without arguments carries null.
struct MethodCall {
  std::string method;
  EncodableValue arguments;

  friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

}  // namespace korvanta
