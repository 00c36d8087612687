#include "runner/platform/loopback_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "runner/platform/linux/unique_fd.h"

namespace korvanta {

namespace {

class LinuxLoopbackConnection final : public LoopbackConnection {
 public:
  explicit LinuxLoopbackConnection(UniqueFd fd) : fd_(std::move(fd)) {}

  // Success means the kernel took all of the data, not that the peer has read it. After a failure,
  // part of it may already have gone out.
  SysStatus send(std::string_view data) override {
    while (!data.empty()) {
      const ssize_t sent = ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return SysStatus::fromErrno(errno);
      }
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return SysStatus::success();
  }

  OutputRead receive(char* buffer, std::size_t size, std::uint32_t timeoutMs) override {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so interruptions do not stretch the limit: of 500 ms, a signal after 200 leaves
    // 300 for the next poll.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd waiting{fd_.get(), POLLIN, 0};
      // With no time left poll still looks once, so a timeout of 0 picks up data that is already
      // there.
      const int ready = ::poll(&waiting, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready == 0) return {ReadStatus::Timeout, 0};
      if (ready < 0) {
        if (errno == EINTR) continue;
        return {ReadStatus::Error, 0};
      }
      // poll also wakes for hang-ups and errors; recv tells these apart from data.
      const ssize_t got = ::recv(fd_.get(), buffer, size, 0);
      if (got > 0) return {ReadStatus::Data, static_cast<std::size_t>(got)};
      if (got == 0) return {ReadStatus::Closed, 0};
      if (errno == EINTR || errno == EAGAIN) continue;
      return {ReadStatus::Error, 0};
    }
  }

  void shutdown() override { ::shutdown(fd_.get(), SHUT_RDWR); }

 private:
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<LoopbackConnection> ConnectLoopback(std::uint16_t port, SysStatus& error) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!fd.valid()) {
    error = SysStatus::fromErrno(errno);
    return nullptr;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    if (errno == EINTR) continue;
    error = SysStatus::fromErrno(errno);
    return nullptr;
  }
  // Clears any earlier failure the caller's variable still holds.
  error = SysStatus::success();
  return std::make_unique<LinuxLoopbackConnection>(std::move(fd));
}

}  // namespace korvanta
