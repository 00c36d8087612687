#pragma once

// A named stream of events from the host to the app. The app asks for it with a "listen"
// method call and stops it with "cancel" on the same channel name; the host then sends
// each event as a message on that name: a success envelope per event, an error envelope
// per stream error, and an empty message at the end of the stream.

#include <functional>
#include <memory>
#include <string>

#include "channel/binary_messenger.h"
#include "channel/encodable_value.h"
#include "channel/stream_handler.h"

namespace korvanta {

struct EventCallbacks {
  std::function<void(const EncodableValue& event)> onEvent;
  std::function<void(const std::string& code, const std::string& message)> onError;
  std::function<void()> onDone;
};

class EventChannel {
 public:
  static constexpr const char* kListenMethod = "listen";
  static constexpr const char* kCancelMethod = "cancel";
  // Error codes reported to the app's onError by the channel itself.
  static constexpr const char* kMalformedEvent = "MALFORMED_EVENT";
  static constexpr const char* kNoStreamHandler = "NO_STREAM_HANDLER";

  // The messenger must outlive the channel and every sink it hands out.
  EventChannel(BinaryMessenger& messenger, std::string name);

  const std::string& name() const { return name_; }

  // Host side. One listener at a time: a new listen cancels the previous listener first
  // (its sink goes quiet), a cancel removes it; a cancel without a listener is answered
  // with success. A null handler removes the channel's handler.
  void setStreamHandler(std::shared_ptr<StreamHandler> handler);

  // App side, on the thread of this end's task runner. Starts receiving events and asks
  // the host to listen; a second listen replaces the first subscription.
  void listen(const EncodableValue& arguments, EventCallbacks callbacks);
  // Stops delivery at once and asks the host to cancel.
  void cancel(const EncodableValue& arguments = {});

 private:
  struct Subscription;

  BinaryMessenger& messenger_;
  std::string name_;
  std::shared_ptr<Subscription> subscription_;
};

}  // namespace korvanta
