#pragma once

// Two connected messenger ends in one process: what one end sends reaches the handlers of
// the other. Each end runs its handlers and its reply callbacks on its own task runner.

#include <memory>
#include <string>

#include "channel/binary_messenger.h"
#include "channel/task_runner.h"

namespace korvanta {

class InProcessMessenger final : public BinaryMessenger {
 public:
  struct Pair {
    std::unique_ptr<InProcessMessenger> app;
    std::unique_ptr<InProcessMessenger> host;
  };

  static Pair createPair(std::shared_ptr<TaskRunner> appRunner,
                         std::shared_ptr<TaskRunner> hostRunner);

  // Messages that arrive after this end is gone get the empty reply, and replies to
  // what it sent are dropped.
  ~InProcessMessenger() override;

  // Thread-safe. Every message is answered exactly once: a handler that drops its
  // reply unanswered answers empty, and a second answer is ignored.
  void send(const std::string& channel, MessageBytes message,
            BinaryReply onReply = nullptr) override;
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

  // One end's handlers and runner; public only so the reply bookkeeping can name it.
  struct Endpoint;

 private:
  InProcessMessenger(std::shared_ptr<Endpoint> self, std::shared_ptr<Endpoint> peer);

  std::shared_ptr<Endpoint> self_;
  std::shared_ptr<Endpoint> peer_;
};

}  // namespace korvanta
