/*
 * Carries method calls and their replies as encoded messages on one channel name. The receiving
 * end decodes each call and passes it on with a MethodResult that wraps the messenger's reply; the
 * calling end decodes the answer for its callback. Bytes that fail to decode become error replies
 * on either side.
 */
#include "channel/method_channel.h"

#include <utility>

#include "channel/standard_method_codec.h"

namespace korvanta {

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_.setMessageHandler(name_, nullptr);
    return;
  }
  messenger_.setMessageHandler(
      name_, [handler = std::move(handler)](const MessageBytes& message, BinaryReply reply) {
        // Takes over the reply before decoding, so a malformed call can be answered with an error
        // too.
        MethodResult result(std::move(reply));
        DecodeResult<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
        if (!call.ok()) {
          result.error(kMalformedCall, call.error());
          return;
        }
        handler(call.value(), std::move(result));
      });
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 ReplyCallback onReply) {
  MessageBytes message = StandardMethodCodec::encodeMethodCall(MethodCall{method, arguments});
  if (!onReply) {
    messenger_.send(name_, std::move(message));
    return;
  }
  messenger_.send(name_, std::move(message),
                  [onReply = std::move(onReply)](MessageBytes bytes) {
                    DecodeResult<MethodReply> reply = StandardMethodCodec::decodeReply(bytes);
                    if (reply.ok()) {
                      onReply(reply.value());
                    } else {
                      // The caller gets an undecodable answer as an ordinary error reply and needs
                      // no separate failure path.
                      onReply(MethodReply::error(kMalformedReply, reply.error()));
                    }
                  });
}

}  // namespace korvanta
