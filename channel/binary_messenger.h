#pragma once

// Transport of encoded messages on named channels, one handler per channel name.

#include <functional>
#include <string>

#include "channel/message_bytes.h"

namespace korvanta {

// Answers one incoming message. An empty reply means "not implemented".
using BinaryReply = std::function<void(MessageBytes reply)>;
using BinaryMessageHandler = std::function<void(const MessageBytes& message, BinaryReply reply)>;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Sends to the peer's handler for `channel`; `onReply` (optional) receives its answer,
  // which is empty when the peer has no handler for the channel.
  virtual void send(const std::string& channel, MessageBytes message,
                    BinaryReply onReply = nullptr) = 0;

  // Installs the handler for messages arriving on `channel`, replacing the previous one;
  // an empty handler removes it.
  virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace korvanta
