/*
 * Carries the traffic counters over plain TCP: the server side listens on one address and sends a
 * ready-made reply to the client it accepts, the query side connects, reads and decodes. No
 * request is sent; closing the connection marks the end of the reply, so the server must close
 * after sending and the reader learns only by decoding whether the reply makes sense. One deadline
 * covers both connecting and reading in a query.
 */
#include "tools/xray_standin/stats_api.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace korvanta::tools {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kQueryTimeout = std::chrono::seconds(3);
constexpr std::size_t kMaxReplySize = 16 * 1024 * 1024;

std::string errnoText(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

// Owns a descriptor and closes it at the end of the scope. A negative one is allowed, so the
// result of a call can be wrapped before it is checked.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int millisLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, since poll would take that as "wait forever". At 0 it still reports a
  // descriptor that is ready.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline; false on timeout.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  // After an interruption the remaining time is computed afresh, so signals do not lengthen the
  // wait.
  while (true) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, millisLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // the next call reports the error
  }
}

// A non-blocking connect to one address; empty on success, else the reason.
std::string connectWithin(int fd, const addrinfo& address, Clock::time_point deadline) {
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return {};
  if (errno != EINPROGRESS) return errnoText("connect");
  if (!waitFor(fd, POLLOUT, deadline)) return "connect: timed out";
  // Writable only means that the attempt has ended; SO_ERROR tells how, for example with a refused
  // connection.
  int error = 0;
  socklen_t size = sizeof error;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
  if (error != 0) return std::string("connect: ") + std::strerror(error);
  return {};
}

StatsQueryResult failure(std::string error) { return {false, {}, std::move(error)}; }

}  // namespace

// Writes `out` only on success. "[2001:db8::1]:53" gives the host 2001:db8::1 without brackets and
// port 53.
bool parseHostPort(const std::string& text, HostPort& out) {
  std::string host;
  std::string port;
  if (text.starts_with("[")) {
    const auto close = text.find("]:");
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    // A second colon means an IPv6 address without brackets, where the port cannot be told apart:
    // "::1:80" is refused.
    if (colon == std::string::npos || text.find(':') != colon) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (host.empty() || port.empty() || error != std::errc{} || end != port.data() + port.size() ||
      value == 0 || value > 65535)
    return false;
  out = {host, static_cast<std::uint16_t>(value)};
  return true;
}

// Takes numeric addresses only, no host names. IPv6 is tried when the text is not IPv4, and both
// forms are written into the same storage.
StatsApiServer::StatsApiServer(const std::string& address, std::uint16_t port) {
  sockaddr_storage storage{};
  socklen_t size = 0;
  int family = AF_INET;
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
      ::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    size = sizeof *v4;
  } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
             ::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    size = sizeof *v6;
    family = AF_INET6;
  } else {
    throw std::runtime_error("invalid listen address \"" + address + "\"");
  }
  fd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(errnoText("socket"));
  // Allows binding the port again while connections of an earlier process are still in TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&storage), size) != 0 || ::listen(fd_, 16) != 0) {
    // The reason is saved first because close may change errno. The descriptor is closed by hand,
    // as the destructor does not run when a constructor throws.
    const std::string reason = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("failed to listen TCP on " + address + ":" + std::to_string(port) +
                             " > " + reason);
  }
}

StatsApiServer::~StatsApiServer() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t StatsApiServer::serveOne(const std::string& reply) {
  // The listening socket is non-blocking, so a client that has gone since the poll gives an error
  // and 0 bytes, not a wait. On Linux the accepted socket does not inherit that mode, which is why
  // the send timeout below takes effect.
  const Socket client(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
  if (client.get() < 0) return 0;
  // A client that does not read must not stall the core.
  const timeval timeout{1, 0};
  ::setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  std::size_t sent = 0;
  // send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an error instead of
  // a SIGPIPE that would end the process; that or a timeout ends the loop, and the bytes sent so
  // far are still returned for counting.
  while (sent < reply.size()) {
    const ssize_t written =
        ::send(client.get(), reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return sent;
}

StatsQueryResult queryStats(const std::string& server) {
  HostPort target;
  if (!parseHostPort(server, target)) return failure("invalid server address \"" + server + "\"");
  // Set before the name lookup, so time spent there shortens what is left for connecting and
  // reading.
  const auto deadline = Clock::now() + kQueryTimeout;

  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(target.port);
  if (const int error = ::getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found);
      error != 0)
    return failure("failed to dial " + server + " > " + ::gai_strerror(error));

  // Holds the latest failure, so when no address works the message names the reason of the last
  // one tried.
  std::string reason = "no address";
  int connected = -1;
  for (const addrinfo* address = found; address != nullptr && connected < 0;
       address = address->ai_next) {
    const int fd =
        ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      reason = errnoText("socket");
      continue;
    }
    reason = connectWithin(fd, *address, deadline);
    if (reason.empty()) {
      connected = fd;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (connected < 0) return failure("failed to dial " + server + " > " + reason);
  // Owns the connection from here on, so the returns below need no close.
  const Socket socket(connected);

  std::string reply;
  char buffer[4096];
  while (true) {
    if (!waitFor(socket.get(), POLLIN, deadline))
      return failure("failed to query stats from " + server + " > read: timed out");
    const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
    if (got == 0) break;
    if (got < 0) {
      // A socket reported as readable may still have nothing to read; go back to waiting under the
      // same deadline.
      if (errno == EINTR || errno == EAGAIN) continue;
      return failure("failed to query stats from " + server + " > " + errnoText("read"));
    }
    reply.append(buffer, static_cast<std::size_t>(got));
    // Stops a sender that never ends from filling memory; the check follows the append, so the
    // text can exceed the limit by at most one buffer.
    if (reply.size() > kMaxReplySize)
      return failure("failed to query stats from " + server + " > reply too large");
  }
  auto counters = decodeStatsReply(reply);
  if (!counters)
    return failure("failed to query stats from " + server + " > unexpected reply");
  return {true, std::move(*counters), {}};
}

}  // namespace korvanta::tools
