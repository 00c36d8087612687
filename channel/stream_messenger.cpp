/*
 * Carries messages and replies in both directions over one byte stream. send() files the reply
 * callback under a fresh id and writes a frame; the reader thread takes frames in, matches replies
 * to their ids, and hands handler and reply calls to the task runner instead of making them
 * itself. A failed read, a failed write and a deliberate close all end in closeWith(), which acts
 * once. Posted handler and reply calls hold the state weakly and check it when they run, so those
 * left over after destruction do nothing.
 */
#include "channel/stream_messenger.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "channel/message_frame.h"

namespace korvanta {

struct StreamMessenger::State {
  State(std::unique_ptr<MessageStream> s, std::shared_ptr<TaskRunner> r)
      : stream(std::move(s)), runner(std::move(r)) {}

  // Returns a copy, so the handler runs without the mutex held and may itself call
  // setMessageHandler().
  BinaryMessageHandler handlerFor(const std::string& channel) {
    std::lock_guard lock(mutex);
    const auto found = handlers.find(channel);
    return found == handlers.end() ? BinaryMessageHandler() : found->second;
  }

  // Writes one frame; a stream that takes no more bytes is ended.
  void write(const MessageBytes& bytes) {
    bool written = false;
    {
      std::lock_guard lock(writeMutex);
      written = stream->write(bytes);
    }
    if (!written) closeWith("write failed");
  }

  void sendReply(std::uint32_t id, MessageBytes payload) {
    // Id 0 marks a message whose sender wants no reply.
    if (id == 0) return;
    MessageFrame frame{FrameKind::Reply, id, {}, std::move(payload)};
    std::optional<MessageBytes> bytes = EncodeFrame(frame);
    if (!bytes) {
      // Too large to send: the asker is told "not implemented" rather than nothing.
      frame.payload.clear();
      bytes = EncodeFrame(frame);
    }
    write(*bytes);
  }

  // Ends the stream once; what waits for a reply is answered empty (unless the
  // messenger itself is gone), and the owner hears why.
  void closeWith(const std::string& reason) {
    std::map<std::uint32_t, BinaryReply> waiting;
    ClosedCallback closed;
    {
      std::lock_guard lock(mutex);
      // The reader, writers and the destructor can all arrive here; only the first gets past this
      // line.
      if (!open) return;
      open = false;
      waiting.swap(pending);
      closed = std::move(onClosed);
    }
    stream->shutdown();
    if (destroyed) return;
    for (auto& [id, onReply] : waiting) deliver(std::move(onReply), {});
    if (closed) runner->post([closed = std::move(closed), reason] { closed(reason); });
  }

  void deliver(BinaryReply onReply, MessageBytes reply) {
    runner->post([self = weak(), onReply = std::move(onReply), reply = std::move(reply)]() mutable {
      const std::shared_ptr<State> state = self.lock();
      if (state && !state->destroyed) onReply(std::move(reply));
    });
  }

  std::weak_ptr<State> weak() { return weakSelf; }

  std::unique_ptr<MessageStream> stream;
  const std::shared_ptr<TaskRunner> runner;
  std::weak_ptr<State> weakSelf;
  std::atomic<bool> destroyed{false};
  std::thread reader;

  std::mutex writeMutex;  // one frame at a time on the stream
  std::mutex mutex;       // the rest below
  bool open = true;
  std::uint32_t lastId = 0;
  std::map<std::uint32_t, BinaryReply> pending;
  std::map<std::string, BinaryMessageHandler, std::less<>> handlers;
  ClosedCallback onClosed;
};

namespace {

using State = StreamMessenger::State;

// One incoming message's answer: the first is sent, later ones are ignored, and the
// last copy dropped unanswered sends the empty reply.
class ReplyOnce {
 public:
  ReplyOnce(std::weak_ptr<State> state, std::uint32_t id) : state_(std::move(state)), id_(id) {}
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;
  ~ReplyOnce() { answer({}); }

  void answer(MessageBytes reply) {
    if (answered_.exchange(true)) return;
    if (const std::shared_ptr<State> state = state_.lock()) state->sendReply(id_, std::move(reply));
  }

 private:
  std::weak_ptr<State> state_;
  std::uint32_t id_;
  std::atomic<bool> answered_{false};
};

void dispatch(const std::shared_ptr<State>& state, MessageFrame frame) {
  if (frame.kind == FrameKind::Reply) {
    BinaryReply onReply;
    {
      std::lock_guard lock(state->mutex);
      const auto found = state->pending.find(frame.id);
      if (found != state->pending.end()) {
        // Taken out under the lock, so a second reply with the same id finds nothing and closes
        // the stream.
        onReply = std::move(found->second);
        state->pending.erase(found);
      }
    }
    // A reply to nothing this end asked: the peer cannot be trusted any more.
    if (!onReply) return state->closeWith("reply to an unknown message " + std::to_string(frame.id));
    return state->deliver(std::move(onReply), std::move(frame.payload));
  }
  // The task looks the handler up when it runs, not when the frame arrives, so a handler set or
  // removed in between counts.
  state->runner->post([weak = state->weak(), frame = std::move(frame)]() mutable {
    const std::shared_ptr<State> state = weak.lock();
    if (!state || state->destroyed) return;
    auto reply = std::make_shared<ReplyOnce>(weak, frame.id);
    BinaryMessageHandler handler = state->handlerFor(frame.channel);
    if (!handler) return reply->answer({});
    handler(frame.payload, [reply](MessageBytes bytes) { reply->answer(std::move(bytes)); });
  });
}

void readLoop(std::shared_ptr<State> state) {
  FrameReader frames;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  while (true) {
    const std::size_t got = state->stream->read(buffer.data(), buffer.size());
    if (got == 0) return state->closeWith("connection closed");
    frames.append({buffer.data(), got});
    while (std::optional<MessageFrame> frame = frames.next()) dispatch(state, std::move(*frame));
    // Checked after the loop, so frames completed before the fault are still dispatched.
    if (frames.broken()) return state->closeWith(frames.error());
    {
      // dispatch() or another thread may have closed the stream; the loop then ends without
      // another read.
      std::lock_guard lock(state->mutex);
      if (!state->open) return;
    }
  }
}

}  // namespace

StreamMessenger::StreamMessenger(std::unique_ptr<MessageStream> stream,
                                 std::shared_ptr<TaskRunner> runner)
    : state_(std::make_shared<State>(std::move(stream), std::move(runner))) {
  // Cannot be done in State's constructor, where no shared_ptr owns the object yet; with it unset,
  // posted calls would find no state and do nothing.
  state_->weakSelf = state_;
}

StreamMessenger::~StreamMessenger() {
  // Set before closeWith(), so waiting replies are dropped instead of being posted for an owner
  // that is going away.
  state_->destroyed = true;
  state_->closeWith("closed");
  // The reader holds the state while it runs; it ends once the stream is shut down.
  if (state_->reader.joinable()) state_->reader.join();
  // Declared outside the locked block, so the handlers, and whatever they captured, are destroyed
  // after the mutex is released.
  std::map<std::string, BinaryMessageHandler, std::less<>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    dropped.swap(state_->handlers);
  }
}

void StreamMessenger::start(ClosedCallback onClosed) {
  {
    std::lock_guard lock(state_->mutex);
    // Stored before the thread starts, so a connection that ends at once still finds the callback.
    state_->onClosed = std::move(onClosed);
  }
  state_->reader = std::thread(readLoop, state_);
}

void StreamMessenger::close() { state_->closeWith("closed"); }

bool StreamMessenger::isOpen() const {
  std::lock_guard lock(state_->mutex);
  return state_->open;
}

void StreamMessenger::send(const std::string& channel, MessageBytes message, BinaryReply onReply) {
  std::uint32_t id = 0;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->open) {
      if (onReply) state_->deliver(std::move(onReply), {});
      return;
    }
    if (onReply) {
      // After 4294967295 the counter wraps to 0, which is skipped as the no-reply mark; if id 1 is
      // still waiting, the next id is 2.
      do {
        id = ++state_->lastId;
      } while (id == 0 || state_->pending.count(id) > 0);
      // Filed before the frame is written, as the reply can arrive before write() returns; a copy
      // stays here for the failure path below.
      state_->pending.emplace(id, onReply);
    }
  }
  const std::optional<MessageBytes> bytes =
      EncodeFrame({FrameKind::Message, id, channel, std::move(message)});
  if (!bytes) {
    if (onReply) {
      {
        std::lock_guard lock(state_->mutex);
        state_->pending.erase(id);
      }
      state_->deliver(std::move(onReply), {});
    }
    return;
  }
  // If this fails, closeWith() answers the callback filed above together with the others.
  state_->write(*bytes);
}

void StreamMessenger::setMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  BinaryMessageHandler previous;  // destroyed after the lock is released
  std::lock_guard lock(state_->mutex);
  if (handler) {
    previous = std::exchange(state_->handlers[channel], std::move(handler));
  } else if (auto found = state_->handlers.find(channel); found != state_->handlers.end()) {
    previous = std::move(found->second);
    state_->handlers.erase(found);
  }
}

}  // namespace korvanta
