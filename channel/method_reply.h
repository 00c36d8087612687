#pragma once

// The answer to one method call, and equally one event of an event stream: success with a
// value, an error with a code and a message, or nothing (not implemented / end of stream).

#include <string>
#include <utility>

#include "channel/encodable_value.h"

namespace korvanta {

struct MethodReply {
  enum class Kind { success, error, notImplemented };

  Kind kind = Kind::notImplemented;
  EncodableValue value;  // success only
  std::string errorCode;
  std::string errorMessage;

  static MethodReply success(EncodableValue value = {}) {
    return {Kind::success, std::move(value), {}, {}};
  }
  static MethodReply error(std::string code, std::string message) {
    return {Kind::error, {}, std::move(code), std::move(message)};
  }
  static MethodReply notImplemented() { return {}; }

  bool isSuccess() const { return kind == Kind::success; }
  bool isError() const { return kind == Kind::error; }
  bool isNotImplemented() const { return kind == Kind::notImplemented; }

  friend bool operator==(const MethodReply&, const MethodReply&) = default;
};

}  // namespace korvanta
