#include "runner/platform/windows/winsock.h"

#include <winsock2.h>

#include <mutex>

namespace korvanta::win {

void EnsureWinsock() {
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data{};
    // A failure here shows later as the socket call's own error (WSANOTINITIALISED).
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

}  // namespace korvanta::win
