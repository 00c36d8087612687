#pragma once
// Loopback ports for peers that need their port written into a configuration before they
// start, and a bounded wait for such a peer to start listening.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace korvanta::test_support {

// `count` distinct ports that the kernel handed out on 127.0.0.1. All sockets stay bound
// until every port is known, so no port is returned twice; another process may still take
// one before the caller binds it, which the ephemeral range makes rare.
inline std::vector<uint16_t> reserveLoopbackPorts(size_t count) {
  std::vector<int> sockets;
  std::vector<uint16_t> ports;
  auto closeAll = [&] {
    for (int fd : sockets) ::close(fd);
  };
  for (size_t i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      closeAll();
      throw std::system_error(errno, std::generic_category(), "socket");
    }
    sockets.push_back(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      const int error = errno;
      closeAll();
      throw std::system_error(error, std::generic_category(), "bind 127.0.0.1:0");
    }
    ports.push_back(ntohs(address.sin_port));
  }
  closeAll();
  return ports;
}

// Whether something accepts TCP connections on 127.0.0.1:port right now.
inline bool acceptsConnections(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected =
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

enum class ListenWait { listening, ownerExited, timedOut };

// Polls until every port accepts connections, the owning process is gone (`alive` returns
// false) or `limit` has passed.
inline ListenWait waitUntilListening(const std::vector<uint16_t>& ports,
                                     const std::function<bool()>& alive,
                                     std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  size_t ready = 0;  // ports before this index already accepted a connection
  while (true) {
    while (ready < ports.size() && acceptsConnections(ports[ready])) ++ready;
    if (ready == ports.size()) return ListenWait::listening;
    if (!alive()) return ListenWait::ownerExited;
    if (std::chrono::steady_clock::now() >= deadline) return ListenWait::timedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace korvanta::test_support
