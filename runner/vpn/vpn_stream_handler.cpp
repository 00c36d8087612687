/*
 * Keeps the sink between listen and cancel, so a sent event reaches the latest listener; both
 * callbacks return nullopt, meaning no error.
 */
#include "runner/vpn/vpn_stream_handler.h"

namespace korvanta {

std::optional<StreamError> VpnStreamHandler::onListen(const EncodableValue&, EventSink sink) {
  sink_ = std::move(sink);
  return std::nullopt;
}

std::optional<StreamError> VpnStreamHandler::onCancel(const EncodableValue&) {
  sink_.reset();
  return std::nullopt;
}

void VpnStreamHandler::Send(const EncodableValue& event) {
  if (sink_) sink_->success(event);
}

}  // namespace korvanta
