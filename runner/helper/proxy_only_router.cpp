/*
 * Keeps one flag, proxySession_, that says which of two services holds the session, and consults
 * it both for outgoing session calls and for incoming events. A start sets or clears the flag, and
 * the reply to a proxy-only stop clears it. The proxy-only service is opened lazily, so the app's
 * event handler and its last listen are kept here and applied to that service when it appears.
 */
#include "runner/helper/proxy_only_router.h"

#include <utility>

#include "channel/channel_args.h"
#include "channel/event_channel.h"
#include "channel/standard_method_codec.h"

namespace korvanta {

namespace {

constexpr const char* kStartMethod = "startVpn";
constexpr const char* kStopMethod = "stopVpn";

// Calls about the session other than its stop.
bool isSessionMethod(const std::string& method) {
  return method == "getStatus" || method == "getTraffic";
}

}  // namespace

ProxyOnlyRouter::ProxyOnlyRouter(BinaryMessenger& tunnel, std::string methodChannel,
                                 std::string eventChannel, ServiceOpener openProxyService)
    : tunnel_(tunnel),
      methodChannel_(std::move(methodChannel)),
      eventChannel_(std::move(eventChannel)),
      openProxyService_(std::move(openProxyService)) {}

// Without appEvents_ there is nothing to remove, because installEventHandlers has then put null
// handlers in place or was not called.
ProxyOnlyRouter::~ProxyOnlyRouter() {
  // The handlers point back here.
  if (appEvents_) {
    tunnel_.setMessageHandler(eventChannel_, nullptr);
    if (proxy_) proxy_->setMessageHandler(eventChannel_, nullptr);
  }
}

void ProxyOnlyRouter::send(const std::string& channel, MessageBytes message, BinaryReply onReply) {
  if (channel == eventChannel_) {
    // Decoding and the copy into listen_ come before the send that moves the message away. A
    // cancel clears listen_, so a service opened later is not subscribed on behalf of an app that
    // stopped listening.
    const DecodeResult<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
    if (call && call.value().method == EventChannel::kListenMethod) listen_ = message;
    if (call && call.value().method == EventChannel::kCancelMethod) listen_.reset();
    // The app's answer is the tunnel service's; the proxy-only service only listens too.
    if (proxy_) proxy_->send(channel, message);
    tunnel_.send(channel, std::move(message), std::move(onReply));
    return;
  }
  if (channel != methodChannel_) {
    tunnel_.send(channel, std::move(message), std::move(onReply));
    return;
  }
  const Target target = targetOf(message);
  switch (target) {
    case Target::proxy:
      sendToProxy(std::move(message), std::move(onReply), false);
      return;
    case Target::session:
    case Target::sessionStop:
      // Without a proxy-only session both cases leave the switch and reach the tunnel service,
      // just as a plain tunnel call does.
      if (proxySession_) {
        const bool stops = target == Target::sessionStop;
        sendToProxy(std::move(message), std::move(onReply), stops);
        return;
      }
      break;
    case Target::tunnel:
      break;
  }
  tunnel_.send(channel, std::move(message), std::move(onReply));
}

void ProxyOnlyRouter::setMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  if (channel != eventChannel_) {
    tunnel_.setMessageHandler(channel, std::move(handler));
    return;
  }
  appEvents_ = std::move(handler);
  installEventHandlers();
}

ProxyOnlyRouter::Target ProxyOnlyRouter::targetOf(const MessageBytes& message) {
  const DecodeResult<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
  if (!call) return Target::tunnel;  // answered by the tunnel service as its codec says
  const std::string& method = call.value().method;
  if (method == kStartMethod) {
    if (readTunOptions(call.value().arguments).proxyOnly) return Target::proxy;
    // Cleared before the start is sent, so the tunnel service's first states already pass the
    // filter in installEventHandlers.
    proxySession_ = false;
    return Target::tunnel;
  }
  if (method == kStopMethod) return Target::sessionStop;
  return isSessionMethod(method) ? Target::session : Target::tunnel;
}

// Opens the service if needed and passes the call on. When opening fails the caller gets an error
// envelope and proxySession_ keeps its value, so a failed proxy-only start does not take the
// session from the tunnel service.
void ProxyOnlyRouter::sendToProxy(MessageBytes message, BinaryReply onReply, bool stopsSession) {
  std::string error;
  BinaryMessenger* proxy = proxyService(error);
  if (proxy == nullptr) {
    if (onReply) onReply(StandardMethodCodec::encodeErrorEnvelope(kProxyServiceError, error));
    return;
  }
  // Set before the send, because states that the service emits during the start would otherwise be
  // dropped as coming from the wrong side.
  proxySession_ = true;
  if (!stopsSession) {
    proxy->send(methodChannel_, std::move(message), std::move(onReply));
    return;
  }
  // After the stop the tunnel service's events count again, such as a connection that
  // korvanta-cli starts there.
  proxy->send(methodChannel_, std::move(message), [this, onReply = std::move(onReply)](MessageBytes reply) {
    proxySession_ = false;
    if (onReply) onReply(std::move(reply));
  });
}

// A success is remembered and the opener is not called again; a failure leaves proxy_ null, so the
// next proxy-only start tries once more. The handlers are installed before the listen is sent, so
// that no early event is missed.
BinaryMessenger* ProxyOnlyRouter::proxyService(std::string& error) {
  if (proxy_) return proxy_;
  proxy_ = openProxyService_ ? openProxyService_(error) : nullptr;
  if (!proxy_) {
    if (error.empty()) error = "仅代理模式不可用";
    return nullptr;
  }
  installEventHandlers();
  // A service opened after the app subscribed has its state stream asked for now. Its
  // first state, idle, arrives while the start is under way, when the app heeds only
  // the start's own states.
  if (listen_) proxy_->send(eventChannel_, *listen_);
  return proxy_;
}

void ProxyOnlyRouter::installEventHandlers() {
  if (!appEvents_) {
    tunnel_.setMessageHandler(eventChannel_, nullptr);
    if (proxy_) proxy_->setMessageHandler(eventChannel_, nullptr);
    return;
  }
  // Each handler remembers its side and compares it with proxySession_ when an event arrives, so a
  // change of session needs no reinstalling. With proxySession_ true, an event from the tunnel
  // side (false) is not forwarded; it gets an empty reply so that its sender is not left waiting.
  const auto from = [this](bool proxySide) {
    return [this, proxySide](const MessageBytes& message, BinaryReply reply) {
      if (proxySide == proxySession_ && appEvents_) {
        appEvents_(message, std::move(reply));
      } else if (reply) {
        reply({});
      }
    };
  };
  tunnel_.setMessageHandler(eventChannel_, from(false));
  if (proxy_) proxy_->setMessageHandler(eventChannel_, from(true));
}

}  // namespace korvanta
