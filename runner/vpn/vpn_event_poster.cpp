/*
 * Hands events to the window thread through a State block shared by copies of the poster and the
 * queued tasks, so a task stays valid after its poster is destroyed. The attached flag is tested
 * on posting and again when the task runs.
 */
#include "runner/vpn/vpn_event_poster.h"

namespace korvanta {

VpnEventPoster::VpnEventPoster(std::shared_ptr<TaskRunner> windowThread,
                               std::shared_ptr<VpnStreamHandler> handler)
    : state_(std::make_shared<State>()) {
  state_->windowThread = std::move(windowThread);
  state_->handler = std::move(handler);
}

void VpnEventPoster::post(EncodableMap event) const {
  if (!state_->windowAttached.load() || !state_->windowThread) return;
  state_->windowThread->post([state = state_, event = EncodableValue(std::move(event))] {
    // The window may have gone between posting and this turn of its loop.
    if (!state->windowAttached.load() || !state->handler) return;
    state->handler->Send(event);
  });
}

// The flag lives in the shared state, so detaching through one copy detaches them all, which is
// also why this can be const.
void VpnEventPoster::detachWindow() const { state_->windowAttached.store(false); }

bool VpnEventPoster::windowAttached() const { return state_->windowAttached.load(); }

EncodableMap MakeStateEvent(const std::string& status, const std::string& error) {
  EncodableMap event{{"type", "state"}, {"status", status}};
  if (!error.empty()) event.emplace("error", error);
  return event;
}

EncodableMap MakeLogEvent(const std::string& line) {
  return EncodableMap{{"type", "log"}, {"line", line}};
}

}  // namespace korvanta
