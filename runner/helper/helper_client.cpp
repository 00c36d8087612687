/*
 * Works out the helper's socket path and opens a message stream over it.
 */
#include "runner/helper/helper_client.h"

#include <cstdlib>

#include "runner/helper/helper_paths.h"
#include "runner/platform/local_socket.h"

namespace korvanta {

std::string HelperSocketPath() {
  const char* path = std::getenv(kHelperSocketVariable);
  // A variable that is set but empty counts as unset.
  return path && *path ? std::string(path) : std::string(kDefaultHelperSocket);
}

std::unique_ptr<StreamMessenger> ConnectHelper(const std::string& path,
                                               std::shared_ptr<TaskRunner> runner, SysStatus& error) {
  std::unique_ptr<LocalSocketConnection> connection = ConnectLocalSocket(path, error);
  if (!connection) return nullptr;
  auto messenger = std::make_unique<StreamMessenger>(std::move(connection), std::move(runner));
  // Started here, so callers install their handlers on a messenger that is already running.
  messenger->start();
  return messenger;
}

}  // namespace korvanta
