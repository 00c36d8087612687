#pragma once
// A TCP echo server in a named network namespace, and the client side of a transfer
// through it: enough to push a known amount of traffic both ways through a tunnel.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/netns/support/network_namespace.h"

namespace korvanta::test {

namespace echo_detail {

inline sockaddr_in endpoint(const std::string& address, std::uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1)
    throw std::invalid_argument("not an IPv4 address: " + address);
  return result;
}

inline bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace echo_detail

class TcpEchoServer {
 public:
  // Listens on `address` (an ephemeral port) inside the namespace `namespaceName`; the
  // address must already exist there.
  TcpEchoServer(const std::string& namespaceName, const std::string& address) {
    {
      // A socket belongs to the namespace it was made in, whichever thread serves it.
      ScopedNamespaceEntry inside(namespaceName);
      listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    }
    if (listener_ < 0) throw std::system_error(errno, std::generic_category(), "echo socket");
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local = echo_detail::endpoint(address, 0);
    socklen_t size = sizeof local;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
      const int error = errno;
      ::close(listener_);
      throw std::system_error(error, std::generic_category(), "echo listen on " + address);
    }
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TcpEchoServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  TcpEchoServer(const TcpEchoServer&) = delete;
  TcpEchoServer& operator=(const TcpEchoServer&) = delete;

  std::uint16_t port() const { return port_; }
  // The source address of the last connection accepted ("" before the first).
  std::string lastPeer() const {
    std::lock_guard lock(mutex_);
    return lastPeer_;
  }

 private:
  // One connection at a time is all a test needs.
  void serve() {
    while (!stop_) {
      pollfd entry{listener_, POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      sockaddr_in peer{};
      socklen_t size = sizeof peer;
      const int connection =
          ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
      if (connection < 0) continue;
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
      {
        std::lock_guard lock(mutex_);
        lastPeer_ = text;
      }
      echo(connection);
      ::close(connection);
    }
  }

  void echo(int connection) {
    std::vector<char> buffer(64 * 1024);
    while (!stop_) {
      pollfd entry{connection, POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      const ssize_t got = ::recv(connection, buffer.data(), buffer.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 ||
          !echo_detail::sendAll(connection, buffer.data(), static_cast<std::size_t>(got)))
        return;
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string lastPeer_;
  std::thread thread_;
};

// Sends `bytes` of a known pattern to the echo server in 64 KiB rounds and reads each
// round back, from the calling thread's namespace. Gives the number of bytes that came
// back intact; throws when the connection cannot be made.
inline std::size_t echoTransfer(const std::string& address, std::uint16_t port, std::size_t bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "echo client socket");
  const timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const sockaddr_in remote = echo_detail::endpoint(address, port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(),
                            "connect " + address + ":" + std::to_string(port));
  }
  constexpr std::size_t kRound = 64 * 1024;
  std::vector<char> out(kRound);
  std::vector<char> in(kRound);
  std::size_t echoed = 0;
  while (echoed < bytes) {
    const std::size_t round = std::min(kRound, bytes - echoed);
    for (std::size_t i = 0; i < round; ++i) out[i] = static_cast<char>((echoed + i) % 251);
    if (!echo_detail::sendAll(fd, out.data(), round)) break;
    std::size_t received = 0;
    while (received < round) {
      const ssize_t got = ::recv(fd, in.data() + received, round - received, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      received += static_cast<std::size_t>(got);
    }
    if (received < round || !std::equal(out.begin(), out.begin() + round, in.begin())) break;
    echoed += round;
  }
  ::close(fd);
  return echoed;
}

}  // namespace korvanta::test
