#include "runner/helper/client_hub.h"

#include <utility>
#include <vector>

#include "channel/event_channel.h"
#include "channel/standard_method_codec.h"

namespace korvanta {

namespace {

// True for an event envelope carrying {"type": "state", …}.
bool isStateEvent(const MessageBytes& message) {
  const DecodeResult<MethodReply> reply = StandardMethodCodec::decodeReply(message);
  if (!reply || !reply.value().isSuccess() || !reply.value().value.isMap()) return false;
  const EncodableMap& event = reply.value().value.asMap();
  const auto type = event.find("type");
  return type != event.end() && type->second == EncodableValue("state");
}

}  // namespace

ClientHub::ClientHub(std::string eventChannel) : eventChannel_(std::move(eventChannel)) {}

ClientHub::~ClientHub() {
  std::map<std::uint64_t, Client> clients;
  {
    std::lock_guard lock(mutex_);
    clients.swap(clients_);
  }
  // Destroyed outside the lock: each waits for its reading thread.
}

void ClientHub::attach(std::unique_ptr<StreamMessenger> client) {
  StreamMessenger& messenger = *client;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = ++lastClient_;
    for (const auto& [channel, handler] : handlers_)
      if (channel != eventChannel_) messenger.setMessageHandler(channel, handler);
    messenger.setMessageHandler(eventChannel_, eventHandlerFor(id));
    clients_.emplace(id, Client{std::move(client), false});
  }
  messenger.start([this, id](const std::string&) { detach(id); });
}

std::size_t ClientHub::clientCount() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

void ClientHub::send(const std::string& channel, MessageBytes message, BinaryReply onReply) {
  {
    std::lock_guard lock(mutex_);
    const bool events = channel == eventChannel_;
    if (events && isStateEvent(message)) lastState_ = message;
    for (auto& [id, client] : clients_)
      if (!events || client.listening) client.messenger->send(channel, message);
  }
  // Several clients cannot give one answer.
  if (onReply) onReply({});
}

void ClientHub::setMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  if (channel == eventChannel_) {
    // The hub is the host's one listener, from now until the handler goes. Outside the
    // lock: the host may answer with events at once.
    if (handler)
      handler(StandardMethodCodec::encodeMethodCall({EventChannel::kListenMethod, {}}),
              [](MessageBytes) {});
    return;
  }
  std::lock_guard lock(mutex_);
  if (handler) {
    handlers_[channel] = handler;
  } else {
    handlers_.erase(channel);
  }
  for (auto& [id, client] : clients_) client.messenger->setMessageHandler(channel, handler);
}

BinaryMessageHandler ClientHub::eventHandlerFor(std::uint64_t id) {
  return [this, id](const MessageBytes& message, BinaryReply reply) {
    const DecodeResult<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
    if (!call) return reply(StandardMethodCodec::encodeErrorEnvelope(EventChannel::kMalformedEvent, call.error()));
    const bool listen = call.value().method == EventChannel::kListenMethod;
    if (!listen && call.value().method != EventChannel::kCancelMethod) return reply({});

    std::lock_guard lock(mutex_);
    const auto found = clients_.find(id);
    if (found == clients_.end()) return reply({});
    found->second.listening = listen;
    reply(StandardMethodCodec::encodeSuccessEnvelope(EncodableValue()));
    // After the answer to its listen, so the client's stream is open when it arrives.
    if (listen && !lastState_.empty()) found->second.messenger->send(eventChannel_, lastState_);
  };
}

void ClientHub::detach(std::uint64_t id) {
  std::unique_ptr<StreamMessenger> gone;
  {
    std::lock_guard lock(mutex_);
    const auto found = clients_.find(id);
    if (found == clients_.end()) return;
    gone = std::move(found->second.messenger);
    clients_.erase(found);
  }
  // `gone` ends here, outside the lock; it waits for its reading thread, which has
  // already seen the end of the stream.
}

}  // namespace korvanta
