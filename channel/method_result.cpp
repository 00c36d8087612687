/*
 * Encodes a method handler's answer as a reply envelope and hands it to the reply function; copies
 * of a result go through one shared state, which lets a single answer out and sends the empty
 * message from its destructor if none was given.
 */
#include "channel/method_result.h"

#include <atomic>
#include <utility>

#include "channel/standard_method_codec.h"

namespace korvanta {

class MethodResult::State {
 public:
  explicit State(BinaryReply reply) : reply_(std::move(reply)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { answer({}); }

  void answer(MessageBytes bytes) {
    // The exchange settles races between threads: exactly one caller sees false and goes on.
    if (answered_.exchange(true)) return;
    if (reply_) std::exchange(reply_, nullptr)(std::move(bytes));
  }
  bool answered() const { return answered_.load(); }

 private:
  BinaryReply reply_;
  std::atomic<bool> answered_{false};
};

MethodResult::MethodResult(BinaryReply reply) : state_(std::make_shared<State>(std::move(reply))) {}

void MethodResult::success(const EncodableValue& value) const {
  // Spares encoding a value that would be ignored; answer() still makes the deciding check.
  if (!state_->answered()) state_->answer(StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string& code, const std::string& message) const {
  if (!state_->answered()) state_->answer(StandardMethodCodec::encodeErrorEnvelope(code, message));
}

void MethodResult::notImplemented() const { state_->answer({}); }

bool MethodResult::answered() const { return state_->answered(); }

}  // namespace korvanta
