#pragma once

// The helper's side of the VPN channels when several clients (windows, CLIs) are
// attached at once. To the host's dispatcher it is one messenger: a handler installed
// on it serves every client, present and future, and each request is answered to the
// client that made it. The hub itself listens to the host's event stream for as long as
// it exists, and passes each event on to every client that listens; one client's
// "cancel" or departure silences nobody else. A client that starts listening is sent
// the last state event at once, so it learns the state of a connection another client
// made. The tunnel does not depend on any client.
//
// Everything runs on the helper's event thread, except send(), which may be called
// from any thread (the host posts its events on the event thread anyway).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "channel/binary_messenger.h"
#include "channel/stream_messenger.h"

namespace korvanta {

class ClientHub final : public BinaryMessenger {
 public:
  // `eventChannel` is the name whose listen/cancel calls are shared out.
  explicit ClientHub(std::string eventChannel);
  ~ClientHub() override;

  // Takes a started-or-not client messenger: installs the handlers and starts it.
  // The client is forgotten (and the event stream cancelled if it was the last
  // listener) once its stream ends.
  void attach(std::unique_ptr<StreamMessenger> client);
  std::size_t clientCount() const;

  void send(const std::string& channel, MessageBytes message, BinaryReply onReply = nullptr) override;
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  struct Client {
    std::unique_ptr<StreamMessenger> messenger;
    bool listening = false;
  };

  BinaryMessageHandler eventHandlerFor(std::uint64_t id);
  void detach(std::uint64_t id);

  const std::string eventChannel_;
  mutable std::mutex mutex_;
  std::map<std::string, BinaryMessageHandler, std::less<>> handlers_;
  std::map<std::uint64_t, Client> clients_;
  std::uint64_t lastClient_ = 0;
  MessageBytes lastState_;  // the last "state" event as it was sent; empty before any
};

}  // namespace korvanta
