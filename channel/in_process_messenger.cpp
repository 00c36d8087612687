#include "channel/in_process_messenger.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace korvanta {

struct InProcessMessenger::Endpoint {
  explicit Endpoint(std::shared_ptr<TaskRunner> taskRunner) : runner(std::move(taskRunner)) {}

  BinaryMessageHandler handlerFor(const std::string& channel) {
    std::lock_guard lock(mutex);
    auto found = handlers.find(channel);
    return found == handlers.end() ? BinaryMessageHandler() : found->second;
  }

  const std::shared_ptr<TaskRunner> runner;
  // False once this end's messenger is destroyed: its reply callbacks no longer run.
  std::atomic<bool> open{true};
  std::mutex mutex;
  std::map<std::string, BinaryMessageHandler, std::less<>> handlers;
};

namespace {

// Shared by every copy of one reply function: the first answer is delivered, later ones
// are ignored, and dropping the last copy unanswered delivers the empty reply. Queued
// tasks hold endpoints weakly, so a runner with pending work never keeps itself alive;
// reply callbacks of a destroyed end are dropped, since they may refer to its owner.
class ReplyState {
 public:
  using Endpoint = InProcessMessenger::Endpoint;

  ReplyState(std::weak_ptr<Endpoint> sender, BinaryReply onReply)
      : sender_(std::move(sender)), onReply_(std::move(onReply)) {}
  ReplyState(const ReplyState&) = delete;
  ReplyState& operator=(const ReplyState&) = delete;
  ~ReplyState() { answer({}); }

  void answer(MessageBytes reply) {
    if (answered_.exchange(true)) return;
    if (!onReply_) return;
    std::shared_ptr<Endpoint> sender = sender_.lock();
    if (!sender || !sender->open) return;
    sender->runner->post([weakSender = sender_, onReply = std::move(onReply_),
                          reply = std::move(reply)]() mutable {
      std::shared_ptr<Endpoint> sender = weakSender.lock();
      if (sender && sender->open) onReply(std::move(reply));
    });
  }

 private:
  std::weak_ptr<Endpoint> sender_;
  BinaryReply onReply_;
  std::atomic<bool> answered_{false};
};

}  // namespace

InProcessMessenger::Pair InProcessMessenger::createPair(std::shared_ptr<TaskRunner> appRunner,
                                                        std::shared_ptr<TaskRunner> hostRunner) {
  auto app = std::make_shared<Endpoint>(std::move(appRunner));
  auto host = std::make_shared<Endpoint>(std::move(hostRunner));
  Pair pair;
  pair.app.reset(new InProcessMessenger(app, host));
  pair.host.reset(new InProcessMessenger(host, app));
  return pair;
}

InProcessMessenger::InProcessMessenger(std::shared_ptr<Endpoint> self,
                                       std::shared_ptr<Endpoint> peer)
    : self_(std::move(self)), peer_(std::move(peer)) {}

InProcessMessenger::~InProcessMessenger() {
  self_->open = false;
  std::map<std::string, BinaryMessageHandler, std::less<>> dropped;
  {
    std::lock_guard lock(self_->mutex);
    dropped.swap(self_->handlers);
  }
  // The handlers are destroyed outside the lock: they may own channel state.
}

void InProcessMessenger::send(const std::string& channel, MessageBytes message,
                              BinaryReply onReply) {
  auto reply = std::make_shared<ReplyState>(self_, std::move(onReply));
  std::weak_ptr<Endpoint> weakPeer = peer_;
  peer_->runner->post([weakPeer, channel, message = std::move(message), reply]() {
    std::shared_ptr<Endpoint> peer = weakPeer.lock();
    BinaryMessageHandler handler = peer ? peer->handlerFor(channel) : BinaryMessageHandler();
    if (!handler) {
      reply->answer({});
      return;
    }
    handler(message, [reply](MessageBytes bytes) { reply->answer(std::move(bytes)); });
  });
}

void InProcessMessenger::setMessageHandler(const std::string& channel,
                                           BinaryMessageHandler handler) {
  BinaryMessageHandler previous;  // destroyed after the lock is released
  std::lock_guard lock(self_->mutex);
  if (handler) {
    previous = std::exchange(self_->handlers[channel], std::move(handler));
  } else if (auto found = self_->handlers.find(channel); found != self_->handlers.end()) {
    previous = std::move(found->second);
    self_->handlers.erase(found);
  }
}

}  // namespace korvanta
