#pragma once
// BSD sockets as the tests use them for their own loopback peers, on POSIX and on Winsock.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace korvanta::test_support {

#ifdef _WIN32
using SocketHandle = SOCKET;
inline constexpr SocketHandle kNoSocket = INVALID_SOCKET;
inline constexpr int kNoSignal = 0;  // Winsock raises no SIGPIPE

inline void startSockets() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}
inline void closeSocket(SocketHandle socket) { ::closesocket(socket); }
// True when `socket` has something to read within `timeoutMs`.
inline bool readable(SocketHandle socket, int timeoutMs) {
  WSAPOLLFD waiting{socket, POLLRDNORM, 0};
  return ::WSAPoll(&waiting, 1, timeoutMs) > 0;
}
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
inline constexpr int kNoSignal = MSG_NOSIGNAL;

inline void startSockets() {}
inline void closeSocket(SocketHandle socket) { ::close(socket); }
inline bool readable(SocketHandle socket, int timeoutMs) {
  pollfd waiting{socket, POLLIN, 0};
  return ::poll(&waiting, 1, timeoutMs) > 0;
}
#endif

// A TCP socket (not inherited by child processes).
inline SocketHandle tcpSocket() {
  startSockets();
#ifdef _WIN32
  return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
#else
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

// Ends a socket both ways, waking a blocked recv.
inline void shutdownSocket(SocketHandle socket) {
#ifdef _WIN32
  ::shutdown(socket, SD_BOTH);
#else
  ::shutdown(socket, SHUT_RDWR);
#endif
}

// Two connected stream sockets: a Unix socket pair, or on Windows (which has none) the two
// ends of a loopback TCP connection. False when the system refuses.
inline bool socketPair(SocketHandle ends[2]) {
#ifdef _WIN32
  const SocketHandle listener = tcpSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ends[0] = ok ? tcpSocket() : kNoSocket;
  ok = ok && ::connect(ends[0], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ends[1] = ok ? ::accept(listener, nullptr, nullptr) : kNoSocket;
  closeSocket(listener);
  return ok && ends[1] != kNoSocket;
#else
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  ends[0] = fds[0];
  ends[1] = fds[1];
  return true;
#endif
}

// A loopback port nobody used a moment ago: nothing listens there.
inline std::uint16_t unusedLoopbackPort() {
  const SocketHandle fd = tcpSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  closeSocket(fd);
  return ntohs(address.sin_port);
}

}  // namespace korvanta::test_support
