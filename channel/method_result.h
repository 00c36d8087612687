#pragma once

// The handle a method handler answers through. Copies share one request: the first
// answer is sent and later ones are ignored; when the last copy goes away unanswered the
// caller gets "not implemented", a reply kind every caller already handles, so no
// request is ever left pending.

#include <memory>
#include <string>

#include "channel/binary_messenger.h"
#include "channel/encodable_value.h"

namespace korvanta {

class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply);

  void success(const EncodableValue& value = {}) const;
  void error(const std::string& code, const std::string& message) const;
  void notImplemented() const;

  bool answered() const;

 private:
  class State;
  std::shared_ptr<State> state_;
};

}  // namespace korvanta
