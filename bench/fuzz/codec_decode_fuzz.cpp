// Decodes arbitrary bytes as a value, a method call and a reply envelope. Whatever decodes
// must encode and decode again to the same thing, bit for bit.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>

#include "channel/standard_message_codec.h"
#include "channel/standard_method_codec.h"

namespace {

using korvanta::EncodableList;
using korvanta::EncodableMap;
using korvanta::EncodableValue;

// Gives the same fuzz input to three independent checks, one for each decoder. Each check returns
// quietly when its decoder rejects the bytes; otherwise it encodes the result, decodes that again
// and compares the two results through identical. A mismatch ends in fail, whose abort makes the
// fuzzer keep the input as a crash. No state is carried from one input to the next.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "round trip mismatch: %s\n", what);
  std::abort();
}

// Like ==, except that doubles compare by bits so NaN and -0.0 must survive unchanged.
bool identical(const EncodableValue& a, const EncodableValue& b) {
  // Once the kinds match, testing only a is enough for the branches below to read b as the same
  // kind.
  if (a.variant().index() != b.variant().index()) return false;
  // With ==, an unchanged NaN would be reported as a mismatch, and a -0.0 that turned into 0.0
  // would go unnoticed.
  if (a.isDouble()) {
    return std::bit_cast<std::uint64_t>(a.asDouble()) == std::bit_cast<std::uint64_t>(b.asDouble());
  }
  if (a.isList()) {
    const EncodableList& left = a.asList();
    const EncodableList& right = b.asList();
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (!identical(left[i], right[i])) return false;
    }
    return true;
  }
  if (a.isMap()) {
    const EncodableMap& left = a.asMap();
    const EncodableMap& right = b.asMap();
    if (left.size() != right.size()) return false;
    // Equal sizes keep r in range. Entries are compared in pairs, so the same entries in another
    // order count as a change.
    for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
      if (l->first != r->first || !identical(l->second, r->second)) return false;
    }
    return true;
  }
  return a == b;
}

void checkValue(std::span<const std::uint8_t> input) {
  auto first = korvanta::StandardMessageCodec::decode(input);
  if (!first.ok()) return;
  const auto encoded = korvanta::StandardMessageCodec::encode(first.value());
  auto second = korvanta::StandardMessageCodec::decode(encoded);
  if (!second.ok()) fail("value does not decode after encoding");
  if (!identical(first.value(), second.value())) fail("value changed");
  // Compares with the first encoding, not with the input, so an input that spells a value
  // differently from the encoder is no failure.
  if (korvanta::StandardMessageCodec::encode(second.value()) != encoded) fail("value bytes");
}

void checkMethodCall(std::span<const std::uint8_t> input) {
  auto first = korvanta::StandardMethodCodec::decodeMethodCall(input);
  if (!first.ok()) return;
  const auto encoded = korvanta::StandardMethodCodec::encodeMethodCall(first.value());
  auto second = korvanta::StandardMethodCodec::decodeMethodCall(encoded);
  if (!second.ok()) fail("method call does not decode after encoding");
  if (first.value().method != second.value().method ||
      !identical(first.value().arguments, second.value().arguments)) {
    fail("method call changed");
  }
}

void checkReply(std::span<const std::uint8_t> input) {
  auto first = korvanta::StandardMethodCodec::decodeReply(input);
  if (!first.ok()) return;
  const auto encoded = korvanta::StandardMethodCodec::encodeReply(first.value());
  auto second = korvanta::StandardMethodCodec::decodeReply(encoded);
  if (!second.ok()) fail("reply does not decode after encoding");
  const auto& a = first.value();
  const auto& b = second.value();
  // Compares all the fields whatever the kind, so a success reply that gained an error code would
  // also be caught.
  if (a.kind != b.kind || a.errorCode != b.errorCode || a.errorMessage != b.errorMessage ||
      !identical(a.value, b.value)) {
    fail("reply changed");
  }
}

}  // namespace

// An empty input still goes through all three checks, as an empty span.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  checkValue(input);
  checkMethodCall(input);
  checkReply(input);
  return 0;
}
