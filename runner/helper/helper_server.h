#pragma once

// Serves the VPN channels on the helper's socket. Each caller is identified by the
// system when it connects and judged by the platform's rule (on Linux root and members of
// the helper's group; on Windows LocalSystem, administrators and interactive users running
// one of Korvanta's programs): those admitted are attached to the client hub; anyone else
// gets one error answer ("permission denied: …") to the first thing it asks, and is cut
// off.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "channel/stream_messenger.h"
#include "channel/task_runner.h"
#include "runner/helper/client_hub.h"
#include "runner/platform/local_socket.h"

namespace korvanta {

using HelperAccess = CallerPolicy;

class HelperServer {
 public:
  using LogCallback = std::function<void(const std::string&)>;
  static constexpr const char* kPermissionDenied = "PERMISSION";

  // `events` is the helper's event thread, where the hub and every client run.
  HelperServer(ClientHub& hub, std::shared_ptr<TaskRunner> events, HelperAccess access,
               LogCallback log);
  // Stops accepting and closes the refused callers; the hub keeps its clients.
  ~HelperServer();

  // Binds the socket (mode 0660, the access group) and starts accepting.
  bool listen(const std::string& socketPath, std::string& error);

 private:
  void acceptLoop();
  void refuse(std::unique_ptr<LocalSocketConnection> connection, const std::string& text);

  ClientHub& hub_;
  const std::shared_ptr<TaskRunner> events_;
  const HelperAccess access_;
  const LogCallback log_;
  std::unique_ptr<LocalSocketListener> listener_;
  std::thread acceptor_;
  // Callers being refused, on the event thread; bounded, the oldest goes first.
  std::map<std::uint64_t, std::unique_ptr<StreamMessenger>> refused_;
  std::uint64_t lastRefused_ = 0;
  // Tasks posted to the event thread hold this weakly: they do nothing once the server
  // is gone.
  std::shared_ptr<HelperServer*> self_ = std::make_shared<HelperServer*>(this);
};

}  // namespace korvanta
