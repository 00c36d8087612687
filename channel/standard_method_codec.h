#pragma once

// Method calls and reply envelopes built from standard-codec values:
//   call:     method name (string value), then the argument value;
//   success:  byte 0, then the value;
//   error:    byte 1, then code (string), message (string) and details (always null);
//   not implemented / end of stream: an empty message.

#include <cstdint>
#include <span>
#include <string>

#include "channel/decode_result.h"
#include "channel/encodable_value.h"
#include "channel/message_bytes.h"
#include "channel/method_call.h"
#include "channel/method_reply.h"

namespace korvanta {

class StandardMethodCodec {
 public:
  static MessageBytes encodeMethodCall(const MethodCall& call);
  static DecodeResult<MethodCall> decodeMethodCall(std::span<const std::uint8_t> bytes);

  static MessageBytes encodeSuccessEnvelope(const EncodableValue& value);
  static MessageBytes encodeErrorEnvelope(const std::string& code, const std::string& message);
  static MessageBytes encodeReply(const MethodReply& reply);
  // An error envelope from other peers may carry a null message (read as empty) and
  // details of any type (ignored).
  static DecodeResult<MethodReply> decodeReply(std::span<const std::uint8_t> bytes);
};

}  // namespace korvanta
