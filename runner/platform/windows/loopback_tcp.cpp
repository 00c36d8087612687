#include "runner/platform/loopback_tcp.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>

#include "runner/platform/windows/win_text.h"
#include "runner/platform/windows/winsock.h"

namespace korvanta {

namespace {

// How long one select() waits at most, so that shutdown() from another thread is noticed
// even where it does not wake the select() itself.
constexpr long kSelectStepMs = 50;

SysStatus socketFailure(int code) {
  switch (code) {
    case WSAECONNREFUSED: return win::Failure(ECONNREFUSED, static_cast<DWORD>(code));
    case WSAETIMEDOUT: return win::Failure(ETIMEDOUT, static_cast<DWORD>(code));
    case WSAECONNRESET: return win::Failure(ECONNRESET, static_cast<DWORD>(code));
    case WSAECONNABORTED: return win::Failure(ECONNABORTED, static_cast<DWORD>(code));
    case WSAESHUTDOWN:
    case WSAENOTCONN: return win::Failure(EPIPE, static_cast<DWORD>(code));
    default: return win::FromWin32(static_cast<DWORD>(code));
  }
}

class WindowsLoopbackConnection final : public LoopbackConnection {
 public:
  explicit WindowsLoopbackConnection(SOCKET socket) : socket_(socket) {}
  ~WindowsLoopbackConnection() override { closesocket(socket_); }
  WindowsLoopbackConnection(const WindowsLoopbackConnection&) = delete;
  WindowsLoopbackConnection& operator=(const WindowsLoopbackConnection&) = delete;

  SysStatus send(std::string_view data) override {
    while (!data.empty()) {
      const int piece = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
      const int sent = ::send(socket_, data.data(), piece, 0);
      if (sent == SOCKET_ERROR) return socketFailure(WSAGetLastError());
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return SysStatus::success();
  }

  OutputRead receive(char* buffer, std::size_t size, std::uint32_t timeoutMs) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (shutDown_.load()) return {ReadStatus::Closed, 0};
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const long step = static_cast<long>(std::clamp<long long>(left, 0, kSelectStepMs));
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(socket_, &readable);
      timeval wait{0, step * 1000};
      const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
      if (ready == SOCKET_ERROR) return {ReadStatus::Error, 0};
      if (ready == 0) {
        if (left <= step) return {ReadStatus::Timeout, 0};
        continue;
      }
      const int wanted = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
      const int got = ::recv(socket_, buffer, wanted, 0);
      if (got > 0) return {ReadStatus::Data, static_cast<std::size_t>(got)};
      if (got == 0) return {ReadStatus::Closed, 0};
      const int code = WSAGetLastError();
      if (code == WSAEWOULDBLOCK || code == WSAEINTR) continue;
      // After shutdown() a read fails rather than reading the end.
      if (code == WSAESHUTDOWN || shutDown_.load()) return {ReadStatus::Closed, 0};
      return {ReadStatus::Error, 0};
    }
  }

  void shutdown() override {
    shutDown_.store(true);
    ::shutdown(socket_, SD_BOTH);
  }

 private:
  const SOCKET socket_;
  std::atomic<bool> shutDown_{false};
};

// Windows retries a refused connection to loopback for about two seconds before it says
// so; without SYN retransmissions a port nobody listens on is reported at once. Left as
// it is where the system does not know this option.
void failFastWhenRefused(SOCKET socket) {
  TCP_INITIAL_RTO_PARAMETERS parameters{};
  parameters.Rtt = TCP_INITIAL_RTO_UNSPECIFIED_RTT;
  parameters.MaxSynRetransmissions = TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS;
  DWORD returned = 0;
  WSAIoctl(socket, SIO_TCP_INITIAL_RTO, &parameters, sizeof parameters, nullptr, 0, &returned,
           nullptr, nullptr);
}

}  // namespace

std::unique_ptr<LoopbackConnection> ConnectLoopback(std::uint16_t port, SysStatus& error) {
  win::EnsureWinsock();
  // Not inheritable: a core started meanwhile must not keep the connection open.
  const SOCKET socket =
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    error = socketFailure(WSAGetLastError());
    return nullptr;
  }
  failFastWhenRefused(socket);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
    error = socketFailure(WSAGetLastError());
    closesocket(socket);
    return nullptr;
  }
  error = SysStatus::success();
  return std::make_unique<WindowsLoopbackConnection>(socket);
}

}  // namespace korvanta
