#include "runner/helper/client_hub.h"

#include <utility>
#include <vector>

#include "channel/event_channel.h"
#include "channel/standard_method_codec.h"

namespace korvanta {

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

std::size_t ClientHub::listenerCount() const {
  std::size_t count = 0;
  for (const auto& [id, client] : clients_) count += client.listening;
  return count;
}

void ClientHub::send(const std::string& channel, MessageBytes message, BinaryReply onReply) {
  {
    std::lock_guard lock(mutex_);
    const bool events = channel == eventChannel_;
    for (auto& [id, client] : clients_)
      if (!events || client.listening) client.messenger->send(channel, message);
  }
  // Several clients cannot give one answer.
  if (onReply) onReply({});
}

void ClientHub::setMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  std::lock_guard lock(mutex_);
  if (handler) {
    handlers_[channel] = handler;
  } else {
    handlers_.erase(channel);
  }
  if (channel == eventChannel_) return;  // the clients keep the sharing handler
  for (auto& [id, client] : clients_) client.messenger->setMessageHandler(channel, handler);
}

BinaryMessageHandler ClientHub::eventHandlerFor(std::uint64_t id) {
  return [this, id](const MessageBytes& message, BinaryReply reply) {
    const DecodeResult<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
    const bool listen = call && call.value().method == EventChannel::kListenMethod;
    const bool cancel = call && call.value().method == EventChannel::kCancelMethod;
    if (!listen && !cancel) return forwardToHost(message, std::move(reply));

    bool forward = false;
    {
      std::lock_guard lock(mutex_);
      const auto found = clients_.find(id);
      if (found == clients_.end()) return reply({});
      if (listen && !found->second.listening) {
        forward = listenerCount() == 0;  // the first listener starts the host's stream
        found->second.listening = true;
      } else if (cancel && found->second.listening) {
        found->second.listening = false;
        forward = listenerCount() == 0;  // the last one ends it
      }
    }
    if (forward) return forwardToHost(message, std::move(reply));
    reply(StandardMethodCodec::encodeSuccessEnvelope(EncodableValue()));
  };
}

void ClientHub::detach(std::uint64_t id) {
  std::unique_ptr<StreamMessenger> gone;
  bool lastListener = false;
  {
    std::lock_guard lock(mutex_);
    const auto found = clients_.find(id);
    if (found == clients_.end()) return;
    gone = std::move(found->second.messenger);
    const bool wasListening = found->second.listening;
    clients_.erase(found);
    lastListener = wasListening && listenerCount() == 0;
  }
  if (lastListener)
    forwardToHost(StandardMethodCodec::encodeMethodCall({EventChannel::kCancelMethod, {}}),
                  [](MessageBytes) {});
  // `gone` ends here, outside the lock; it waits for its reading thread, which has
  // already seen the end of the stream.
}

void ClientHub::forwardToHost(const MessageBytes& message, BinaryReply reply) {
  BinaryMessageHandler handler;
  {
    std::lock_guard lock(mutex_);
    const auto found = handlers_.find(eventChannel_);
    if (found != handlers_.end()) handler = found->second;
  }
  if (!handler) return reply({});
  handler(message, std::move(reply));
}

}  // namespace korvanta
