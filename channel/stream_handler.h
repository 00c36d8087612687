#pragma once

// The host side of an event channel: told when the app starts and stops listening.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "channel/encodable_value.h"
#include "channel/event_sink.h"

namespace korvanta {

// Answers a listen or cancel request with an error instead of success.
struct StreamError {
  std::string code;
  std::string message;
};

class StreamHandler {
 public:
  virtual ~StreamHandler() = default;

  // A listener attached; its events go to `sink` until it is cancelled or replaced.
  // An error refuses the listener.
  virtual std::optional<StreamError> onListen(const EncodableValue& arguments,
                                              EventSink sink) = 0;
  // The listener went away (cancelled, or replaced by a new listen).
  virtual std::optional<StreamError> onCancel(const EncodableValue& arguments) = 0;
};

// A stream handler made of two functions; a missing function answers success.
class StreamHandlerFunctions final : public StreamHandler {
 public:
  using ListenFunction =
      std::function<std::optional<StreamError>(const EncodableValue&, EventSink)>;
  using CancelFunction = std::function<std::optional<StreamError>(const EncodableValue&)>;

  StreamHandlerFunctions(ListenFunction onListen, CancelFunction onCancel)
      : onListen_(std::move(onListen)), onCancel_(std::move(onCancel)) {}

  std::optional<StreamError> onListen(const EncodableValue& arguments, EventSink sink) override {
    return onListen_ ? onListen_(arguments, std::move(sink)) : std::nullopt;
  }
  std::optional<StreamError> onCancel(const EncodableValue& arguments) override {
    return onCancel_ ? onCancel_(arguments) : std::nullopt;
  }

 private:
  ListenFunction onListen_;
  CancelFunction onCancel_;
};

}  // namespace korvanta
