/*
 * Packs method calls and replies into single messages by writing codec values one after another,
 * and unpacks them in the same order. A message is written through one ByteWriter from start to
 * end, so padding inside later values is counted from the message's first byte. The decoders stop
 * at the first failure, pass its text on under their own result type, and accept a message only if
 * nothing is left after its last field.
 */
#include "channel/standard_method_codec.h"

#include <utility>

#include "channel/byte_stream.h"
#include "channel/standard_message_codec.h"

namespace korvanta {
namespace {

constexpr std::uint8_t kSuccessEnvelope = 0;
constexpr std::uint8_t kErrorEnvelope = 1;

template <typename T>
DecodeResult<T> trailingBytes(const ByteReader& reader) {
  return DecodeResult<T>::failure("trailing bytes after the message at byte " +
                                  std::to_string(reader.position()));
}

// Reads one value that must be a string; where nullAllowed, null reads as empty.
DecodeResult<std::string> readText(ByteReader& reader, const char* what, bool nullAllowed) {
  // Taken before reading, so a type error points at the value's first byte.
  const std::size_t start = reader.position();
  DecodeResult<EncodableValue> value = StandardMessageCodec::readValue(reader);
  if (!value.ok()) return DecodeResult<std::string>::failure(value.error());
  if (nullAllowed && value.value().isNull()) return DecodeResult<std::string>::success({});
  // Points into `value`, so the text can be moved out below without a copy.
  std::string* text = value.value().getIf<std::string>();
  if (text == nullptr) {
    return DecodeResult<std::string>::failure(std::string(what) + " is not a string at byte " +
                                              std::to_string(start));
  }
  return DecodeResult<std::string>::success(std::move(*text));
}

}  // namespace

MessageBytes StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
  MessageBytes bytes;
  ByteWriter writer(bytes);
  // With the method "stop" the name takes 6 bytes; a double argument then has its type byte at
  // offset 6, one padding byte, and its bits from offset 8.
  StandardMessageCodec::writeValue(writer, EncodableValue(call.method));
  StandardMessageCodec::writeValue(writer, call.arguments);
  return bytes;
}

DecodeResult<MethodCall> StandardMethodCodec::decodeMethodCall(
    std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  DecodeResult<std::string> method = readText(reader, "method name", false);
  if (!method.ok()) return DecodeResult<MethodCall>::failure(method.error());
  DecodeResult<EncodableValue> arguments = StandardMessageCodec::readValue(reader);
  if (!arguments.ok()) return DecodeResult<MethodCall>::failure(arguments.error());
  if (!reader.atEnd()) return trailingBytes<MethodCall>(reader);
  return DecodeResult<MethodCall>::success(
      MethodCall{std::move(method).value(), std::move(arguments).value()});
}

MessageBytes StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& value) {
  MessageBytes bytes;
  ByteWriter writer(bytes);
  // A null value gives two bytes, 0 and 0, which keeps it apart from the empty "not implemented"
  // message.
  writer.writeByte(kSuccessEnvelope);
  StandardMessageCodec::writeValue(writer, value);
  return bytes;
}

MessageBytes StandardMethodCodec::encodeErrorEnvelope(const std::string& code,
                                                      const std::string& message) {
  MessageBytes bytes;
  ByteWriter writer(bytes);
  writer.writeByte(kErrorEnvelope);
  StandardMessageCodec::writeValue(writer, EncodableValue(code));
  StandardMessageCodec::writeValue(writer, EncodableValue(message));
  // decodeReply() reads three values after the envelope byte, so leaving out the null details
  // would make the error undecodable there.
  StandardMessageCodec::writeValue(writer, EncodableValue());
  return bytes;
}

MessageBytes StandardMethodCodec::encodeReply(const MethodReply& reply) {
  switch (reply.kind) {
    case MethodReply::Kind::success:
      return encodeSuccessEnvelope(reply.value);
    case MethodReply::Kind::error:
      return encodeErrorEnvelope(reply.errorCode, reply.errorMessage);
    case MethodReply::Kind::notImplemented:
      break;
  }
  return {};
}

DecodeResult<MethodReply> StandardMethodCodec::decodeReply(std::span<const std::uint8_t> bytes) {
  // Has to come first: the result of readByte() below is not checked, which relies on there being
  // at least one byte.
  if (bytes.empty()) return DecodeResult<MethodReply>::success(MethodReply::notImplemented());
  ByteReader reader(bytes);
  std::uint8_t envelope = 0;
  reader.readByte(envelope);
  if (envelope == kSuccessEnvelope) {
    DecodeResult<EncodableValue> value = StandardMessageCodec::readValue(reader);
    if (!value.ok()) return DecodeResult<MethodReply>::failure(value.error());
    if (!reader.atEnd()) return trailingBytes<MethodReply>(reader);
    return DecodeResult<MethodReply>::success(MethodReply::success(std::move(value).value()));
  }
  if (envelope != kErrorEnvelope) {
    return DecodeResult<MethodReply>::failure("unknown envelope byte " +
                                              std::to_string(envelope) + " at byte 0");
  }
  DecodeResult<std::string> code = readText(reader, "error code", false);
  if (!code.ok()) return DecodeResult<MethodReply>::failure(code.error());
  DecodeResult<std::string> message = readText(reader, "error message", true);
  if (!message.ok()) return DecodeResult<MethodReply>::failure(message.error());
  // The content is dropped, but reading it moves the reader past it for the end check, and details
  // that cannot be decoded still fail the reply.
  DecodeResult<EncodableValue> details = StandardMessageCodec::readValue(reader);
  if (!details.ok()) return DecodeResult<MethodReply>::failure(details.error());
  if (!reader.atEnd()) return trailingBytes<MethodReply>(reader);
  return DecodeResult<MethodReply>::success(
      MethodReply::error(std::move(code).value(), std::move(message).value()));
}

}  // namespace korvanta
