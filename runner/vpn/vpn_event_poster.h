#pragma once

// Carries VPN events from any thread to the window thread, where they are emitted to the
// event channel's current listener in the order each thread posted them. Events are
// dropped when the window is gone or nobody listens. Copies share one state, so a
// callback may keep a copy beyond the life of the object that made it.

#include <atomic>
#include <memory>

#include "channel/encodable_value.h"
#include "channel/task_runner.h"
#include "runner/vpn/vpn_stream_handler.h"

namespace korvanta {

class VpnEventPoster {
 public:
  // `windowThread` runs tasks on the window thread (the shell queues them to its main
  // loop); `handler` holds the listener's sink.
  VpnEventPoster(std::shared_ptr<TaskRunner> windowThread,
                 std::shared_ptr<VpnStreamHandler> handler);

  // Never blocks the calling thread.
  void post(EncodableMap event) const;
  // The window has gone: from now on every event is dropped, also those already posted.
  void detachWindow() const;
  bool windowAttached() const;

 private:
  struct State {
    std::shared_ptr<TaskRunner> windowThread;
    std::shared_ptr<VpnStreamHandler> handler;
    std::atomic<bool> windowAttached{true};
  };
  std::shared_ptr<State> state_;
};

// {"type": "state", "status": status} plus "error" when the error is not empty.
EncodableMap MakeStateEvent(const std::string& status, const std::string& error);
// {"type": "log", "line": line}.
EncodableMap MakeLogEvent(const std::string& line);

}  // namespace korvanta
