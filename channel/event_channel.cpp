/*
 * Runs both ends of an event stream over one channel name. On the host, setStreamHandler turns the
 * "listen" and "cancel" calls into handler callbacks through a shared HostStream, which keeps the
 * current listener's sink. On the app side, listen installs a message handler that feeds a
 * Subscription and then sends the call; each event is decoded as if it were a method reply. The
 * message handler and the reply callback share that Subscription, so setting its closed flag
 * silences both.
 */
#include "channel/event_channel.h"

#include <optional>
#include <utility>

#include "channel/method_channel.h"
#include "channel/standard_method_codec.h"

namespace korvanta {
namespace {

// The host's view of the channel: the handler and the sink of the current listener.
struct HostStream {
  HostStream(BinaryMessenger& messenger, std::string channel,
             std::shared_ptr<StreamHandler> streamHandler)
      : messenger(messenger), channel(std::move(channel)), handler(std::move(streamHandler)) {}

  // Silences the current listener's sink before the handler hears of the cancel.
  std::optional<StreamError> dropListener(const EncodableValue& arguments) {
    // A sink that ended its own stream still counts as a listener here, so onCancel also runs for
    // it on the next cancel or listen.
    if (!sink) return std::nullopt;
    sink->deactivate();
    sink.reset();
    return handler->onCancel(arguments);
  }

  void onListen(const EncodableValue& arguments, const MethodResult& result) {
    // The new request must not fail because of the old listener, so an error from its onCancel is
    // discarded.
    dropListener(EncodableValue());
    EventSink newSink(messenger, channel);
    // The sink is already active while onListen runs, so events sent from inside it go out ahead
    // of the answer to the listen call.
    if (std::optional<StreamError> error = handler->onListen(arguments, newSink)) {
      // Quiets any copy the handler kept. The sink is not stored, so a later cancel finds no
      // listener and answers success.
      newSink.deactivate();
      result.error(error->code, error->message);
      return;
    }
    sink = std::move(newSink);
    result.success();
  }

  void onCancel(const EncodableValue& arguments, const MethodResult& result) {
    if (std::optional<StreamError> error = dropListener(arguments)) {
      result.error(error->code, error->message);
    } else {
      result.success();
    }
  }

  BinaryMessenger& messenger;
  const std::string channel;
  const std::shared_ptr<StreamHandler> handler;
  // Set from an accepted listen until the next listen or cancel.
  std::optional<EventSink> sink;
};

}  // namespace

// The app's view of one listen: delivers events until cancelled or ended.
struct EventChannel::Subscription {
  explicit Subscription(EventCallbacks eventCallbacks) : callbacks(std::move(eventCallbacks)) {}

  void reportError(const std::string& code, const std::string& message) {
    if (!closed && callbacks.onError) callbacks.onError(code, message);
  }

  // Success envelopes go to onEvent, error envelopes and undecodable messages to onError. Neither
  // kind of error closes the subscription, so later events still arrive; only the empty message
  // ends it.
  void deliver(const MessageBytes& message) {
    if (closed) return;
    DecodeResult<MethodReply> event = StandardMethodCodec::decodeReply(message);
    if (!event.ok()) {
      reportError(kMalformedEvent, event.error());
    } else if (event.value().isSuccess()) {
      if (callbacks.onEvent) callbacks.onEvent(event.value().value);
    } else if (event.value().isError()) {
      reportError(event.value().errorCode, event.value().errorMessage);
    } else {
      // Closed before onDone runs, so nothing is delivered after the end has been reported.
      closed = true;
      if (callbacks.onDone) callbacks.onDone();
    }
  }

  EventCallbacks callbacks;
  bool closed = false;
};

EventChannel::EventChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

void EventChannel::setStreamHandler(std::shared_ptr<StreamHandler> handler) {
  MethodChannel methods(messenger_, name_);
  if (!handler) {
    methods.setMethodCallHandler(nullptr);
    return;
  }
  auto stream = std::make_shared<HostStream>(messenger_, name_, std::move(handler));
  methods.setMethodCallHandler([stream](const MethodCall& call, MethodResult result) {
    if (call.method == kListenMethod) {
      stream->onListen(call.arguments, result);
    } else if (call.method == kCancelMethod) {
      stream->onCancel(call.arguments, result);
    } else {
      result.notImplemented();
    }
  });
}

void EventChannel::listen(const EncodableValue& arguments, EventCallbacks callbacks) {
  // Messages or a listen reply still on their way to the old subscription are dropped by this
  // flag, even though their callbacks keep it alive.
  if (subscription_) subscription_->closed = true;
  auto subscription = std::make_shared<Subscription>(std::move(callbacks));
  subscription_ = subscription;
  // Installed before the listen call is sent, so the first events of the host find a handler.
  messenger_.setMessageHandler(
      name_, [subscription](const MessageBytes& message, BinaryReply reply) {
        reply({});  // events expect no answer
        subscription->deliver(message);
      });
  // The temporary channel may go away before the reply comes: the callback holds its own
  // subscription and a copy of the name. A success reply needs no action.
  MethodChannel(messenger_, name_)
      .invokeMethod(kListenMethod, arguments, [subscription, name = name_](const MethodReply& r) {
        if (r.isError()) {
          subscription->reportError(r.errorCode, r.errorMessage);
        } else if (r.isNotImplemented()) {
          subscription->reportError(kNoStreamHandler, "no stream handler on " + name);
        }
      });
}

void EventChannel::cancel(const EncodableValue& arguments) {
  if (subscription_) {
    subscription_->closed = true;
    subscription_.reset();
  }
  messenger_.setMessageHandler(name_, nullptr);
  // Sent even without a subscription, and with no reply callback, so an error from the host's
  // onCancel is not reported to the app.
  MethodChannel(messenger_, name_).invokeMethod(kCancelMethod, arguments);
}

}  // namespace korvanta
