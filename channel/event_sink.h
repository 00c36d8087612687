#pragma once

// Where a stream handler sends events for its current listener. Copies share one
// listener; once that listener is cancelled or replaced, everything sent through any
// copy is dropped.

#include <memory>
#include <string>

#include "channel/binary_messenger.h"
#include "channel/encodable_value.h"

namespace korvanta {

class EventSink {
 public:
  // The messenger must outlive the sink.
  EventSink(BinaryMessenger& messenger, std::string channel);

  void success(const EncodableValue& event) const;
  void error(const std::string& code, const std::string& message) const;
  // Ends the stream; the sink is inactive afterwards.
  void endOfStream() const;

  bool isActive() const;
  void deactivate() const;

 private:
  class State;
  std::shared_ptr<State> state_;
};

}  // namespace korvanta
