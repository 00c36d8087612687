#pragma once

// Winsock must be started once in a process before its first socket or name call.

namespace korvanta::win {

// Starts Winsock 2.2 on the first call; later calls do nothing. Never stopped: the
// process ends with it.
void EnsureWinsock();

}  // namespace korvanta::win
