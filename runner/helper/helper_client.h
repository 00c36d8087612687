#pragma once

// The user's end of the helper's socket: the window and korvanta-cli reach the VPN
// service through it when the helper runs, and run the service themselves only as root.

#include <memory>
#include <string>

#include "channel/stream_messenger.h"
#include "channel/task_runner.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

// KORVANTA_HELPER_SOCKET when set, else the helper's default socket.
std::string HelperSocketPath();

// A started messenger to the helper at `path`, its handlers and replies on `runner`;
// nullptr with `error` when nothing answers there.
std::unique_ptr<StreamMessenger> ConnectHelper(const std::string& path,
                                               std::shared_ptr<TaskRunner> runner, SysStatus& error);

// What a user is told when no helper answers and this process may not run the service
// itself.
std::string HelperMissingText(const std::string& path, const SysStatus& error);

}  // namespace korvanta
