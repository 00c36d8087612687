#pragma once

// A messenger end over a byte stream to another process: what one end sends reaches the
// handlers of the other, framed as message_frame.h says. A thread of its own reads the
// stream; handlers and reply callbacks run on the end's task runner, as with the
// in-process messenger. A frame that cannot be trusted ends this stream only (the
// other end's bad bytes are its own problem), and every message still waiting for an
// answer then gets the empty reply.

#include <functional>
#include <memory>
#include <string>

#include "channel/binary_messenger.h"
#include "channel/message_stream.h"
#include "channel/task_runner.h"

namespace korvanta {

class StreamMessenger final : public BinaryMessenger {
 public:
  // Called once, on the runner, when the stream has ended; says why.
  using ClosedCallback = std::function<void(const std::string& reason)>;

  StreamMessenger(std::unique_ptr<MessageStream> stream, std::shared_ptr<TaskRunner> runner);
  // Ends the stream and waits for the reading thread; replies still due are dropped.
  ~StreamMessenger() override;
  StreamMessenger(const StreamMessenger&) = delete;
  StreamMessenger& operator=(const StreamMessenger&) = delete;

  // Starts reading. Install the handlers first: a message for a channel without one is
  // answered empty.
  void start(ClosedCallback onClosed = nullptr);
  // Ends the stream now; messages still waiting for an answer get the empty reply.
  void close();
  bool isOpen() const;

  // Thread-safe. Every message is answered exactly once, as with the in-process messenger;
  // one that is too large to frame, or sent after the stream ended, is answered empty.
  void send(const std::string& channel, MessageBytes message, BinaryReply onReply = nullptr) override;
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace korvanta
