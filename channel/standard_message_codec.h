#pragma once

// The standard message codec: one type byte per value, little-endian numbers, doubles
// aligned to 8 bytes from the start of the message, sizes in 1, 3 or 5 bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/byte_stream.h"
#include "channel/decode_result.h"
#include "channel/encodable_value.h"
#include "channel/message_bytes.h"

namespace korvanta {

class StandardMessageCodec {
 public:
  // Deeper input is refused so a hostile message cannot exhaust the decoder's stack.
  static constexpr std::size_t kMaxNestingDepth = 256;

  // Strings that are not valid UTF-8 are sent with U+FFFD in place of the bad bytes,
  // so the peer never refuses a message this side produced. Throws std::length_error
  // only for a string, list or map with more than 2^32-1 entries.
  static MessageBytes encode(const EncodableValue& value);

  // The whole buffer must be exactly one value.
  static DecodeResult<EncodableValue> decode(std::span<const std::uint8_t> bytes);

  // Building blocks for messages that hold several values (method calls, envelopes).
  static void writeValue(ByteWriter& writer, const EncodableValue& value);
  static DecodeResult<EncodableValue> readValue(ByteReader& reader);
};

}  // namespace korvanta
