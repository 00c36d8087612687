/*
 * Sends a stream's events as encoded envelopes on its channel, with an empty message for the end.
 * All copies of a sink work through one shared State, whose atomic flag decides whether anything
 * is sent.
 */
#include "channel/event_sink.h"

#include <atomic>
#include <utility>

#include "channel/standard_method_codec.h"

namespace korvanta {

class EventSink::State {
 public:
  State(BinaryMessenger& messenger, std::string channel)
      : messenger_(messenger), channel_(std::move(channel)) {}

  void send(MessageBytes message) {
    if (active_.load()) messenger_.send(channel_, std::move(message));
  }

  std::atomic<bool> active_{true};

 private:
  BinaryMessenger& messenger_;
  const std::string channel_;
};

EventSink::EventSink(BinaryMessenger& messenger, std::string channel)
    : state_(std::make_shared<State>(messenger, std::move(channel))) {}

void EventSink::success(const EncodableValue& event) const {
  // Checked here to spare the encoding; send checks the flag again.
  if (isActive()) state_->send(StandardMethodCodec::encodeSuccessEnvelope(event));
}

void EventSink::error(const std::string& code, const std::string& message) const {
  if (isActive()) state_->send(StandardMethodCodec::encodeErrorEnvelope(code, message));
}

void EventSink::endOfStream() const {
  // The end must go out before the flag is cleared, or send would drop it. A second call sends
  // nothing.
  state_->send({});
  deactivate();
}

bool EventSink::isActive() const { return state_->active_.load(); }

void EventSink::deactivate() const { state_->active_.store(false); }

}  // namespace korvanta
