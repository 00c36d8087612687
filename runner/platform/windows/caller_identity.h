#pragma once

// Who a process is, as its access token and image say: what the helper judges a caller on.

#include <windows.h>

#include <optional>

#include "runner/platform/local_socket.h"

namespace korvanta::win {

// Absent when the process is gone or cannot be queried.
std::optional<PeerIdentity> IdentifyProcess(DWORD pid);

}  // namespace korvanta::win
