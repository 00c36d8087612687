#pragma once

// The VPN event channel's stream handler: holds the sink of the one current listener.
// Used on the window thread only (listen, cancel and emission all happen there).

#include <optional>

#include "channel/stream_handler.h"

namespace korvanta {

class VpnStreamHandler final : public StreamHandler {
 public:
  // A new listener replaces the previous one.
  std::optional<StreamError> onListen(const EncodableValue& arguments, EventSink sink) override;
  std::optional<StreamError> onCancel(const EncodableValue& arguments) override;

  // Sends `event` to the current listener; dropped when there is none.
  void Send(const EncodableValue& event);
  bool hasSink() const { return sink_.has_value(); }
  void clear() { sink_.reset(); }

 private:
  std::optional<EventSink> sink_;
};

}  // namespace korvanta
