#pragma once

// A named channel of method calls over a messenger, encoded with the standard method
// codec. The same object serves both ends: the answering side installs a handler, the
// calling side invokes methods.

#include <functional>
#include <string>

#include "channel/binary_messenger.h"
#include "channel/encodable_value.h"
#include "channel/method_call.h"
#include "channel/method_reply.h"
#include "channel/method_result.h"

namespace korvanta {

class MethodChannel {
 public:
  using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;
  using ReplyCallback = std::function<void(const MethodReply& reply)>;

  // Error code of a reply, or of a call, whose bytes could not be decoded.
  static constexpr const char* kMalformedReply = "MALFORMED_REPLY";
  static constexpr const char* kMalformedCall = "MALFORMED_CALL";

  // The messenger must outlive the channel and every reply it waits for.
  MethodChannel(BinaryMessenger& messenger, std::string name);

  const std::string& name() const { return name_; }

  // Replaces the previous handler; an empty handler removes it, after which calls get
  // "not implemented". The handler does not refer to this object, which may go away.
  void setMethodCallHandler(MethodCallHandler handler);

  // `onReply` (optional) runs once with the answer. Without arguments the call carries null.
  void invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                    ReplyCallback onReply = nullptr);

 private:
  BinaryMessenger& messenger_;
  std::string name_;
};

}  // namespace korvanta
