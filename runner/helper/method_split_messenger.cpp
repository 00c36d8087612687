/*
 * Picks one of two messengers for each outgoing message by decoding its method name, and leaves
 * incoming traffic entirely to the remote one. It keeps no state between calls, so replies run
 * straight from the chosen messenger to the caller.
 */
#include "runner/helper/method_split_messenger.h"

#include <utility>

#include "channel/standard_method_codec.h"

namespace korvanta {

MethodSplitMessenger::MethodSplitMessenger(BinaryMessenger& remote, BinaryMessenger& local,
                                           std::string channel,
                                           std::set<std::string, std::less<>> localMethods)
    : remote_(remote), local_(local), channel_(std::move(channel)), localMethods_(std::move(localMethods)) {}

void MethodSplitMessenger::send(const std::string& channel, MessageBytes message, BinaryReply onReply) {
  // The choice is made before the message is moved, since goesLocal still has to read its bytes.
  BinaryMessenger& target = goesLocal(channel, message) ? local_ : remote_;
  target.send(channel, std::move(message), std::move(onReply));
}

void MethodSplitMessenger::setMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  remote_.setMessageHandler(channel, std::move(handler));
}

bool MethodSplitMessenger::goesLocal(const std::string& channel, const MessageBytes& message) const {
  // The channel is compared first, so other channels' messages, which may use another codec, are
  // not decoded here.
  if (channel != channel_) return false;
  const DecodeResult<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
  return call && localMethods_.contains(call.value().method);
}

}  // namespace korvanta
