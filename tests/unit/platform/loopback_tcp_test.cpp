// Loopback TCP connections as the OpenVPN management client uses them.

#include "runner/platform/loopback_tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace korvanta {
namespace {

// A listening socket on 127.0.0.1 at a free port.
class Listener {
 public:
  // The port in the zeroed address is 0, which asks the kernel to pick a free one, so tests
  // running side by side do not collide. The chosen number is known only after the bind and is
  // read back with getsockname.
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    // In and out parameter: it must hold the buffer size before the call, and the kernel
    // overwrites it with the length used.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(); }
  // Clearing fd_ makes a second call do nothing. The destructor runs after an explicit close, and
  // by then the same descriptor number could belong to something else.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int accept() { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(LoopbackConnection, SendsReceivesAndSeesThePeerClose) {
  Listener listener;
  SysStatus error;
  // Connecting before accept works on one thread, because the kernel completes the handshake for a
  // listening socket and queues the connection until accept takes it.
  auto connection = ConnectLoopback(listener.port(), error);
  ASSERT_NE(connection, nullptr) << error.message;
  const int peer = listener.accept();
  ASSERT_GE(peer, 0);

  ASSERT_TRUE(connection->send("status 2\r\n").ok());
  char buffer[64];
  // The command is 8 visible characters plus CR and LF, so 10 bytes.
  ASSERT_EQ(::recv(peer, buffer, sizeof buffer, 0), 10);
  EXPECT_EQ(std::string(buffer, 10), "status 2\r\n");

  // The peer has written nothing yet, so 10 ms of silence must read as Timeout, distinct from
  // Closed.
  EXPECT_EQ(connection->receive(buffer, sizeof buffer, 10).status, ReadStatus::Timeout);
  ASSERT_EQ(::send(peer, "END\r\n", 5, 0), 5);
  const OutputRead read = connection->receive(buffer, sizeof buffer, 5000);
  ASSERT_EQ(read.status, ReadStatus::Data);
  EXPECT_EQ(std::string(buffer, read.bytes), "END\r\n");

  ::close(peer);
  EXPECT_EQ(connection->receive(buffer, sizeof buffer, 5000).status, ReadStatus::Closed);
  // Sending to a closed peer fails without killing the process (no SIGPIPE).
  SysStatus sent;
  // The first send after the close can still succeed, since the kernel learns that the peer is
  // gone only from its reply. Later sends then fail, hence up to ten tries.
  for (int i = 0; i < 10 && sent.ok(); ++i) sent = connection->send("status 2\r\n");
  EXPECT_FALSE(sent.ok());
}

TEST(LoopbackConnection, ShutdownWakesAWaitingReceive) {
  Listener listener;
  SysStatus error;
  auto connection = ConnectLoopback(listener.port(), error);
  ASSERT_NE(connection, nullptr);
  const int peer = listener.accept();
  ReadStatus status = ReadStatus::Data;
  std::thread reader([&] {
    char buffer[16];
    status = connection->receive(buffer, sizeof buffer, 60000).status;
  });
  // The reader may or may not have entered receive yet. Both orders must give Closed, long before
  // the 60 second limit. Reading status after the join needs no lock.
  connection->shutdown();
  reader.join();
  EXPECT_EQ(status, ReadStatus::Closed);
  ::close(peer);
}

TEST(LoopbackConnection, RefusedWhenNothingListens) {
  Listener listener;
  const std::uint16_t port = listener.port();
  // Closing the listener frees a port that was valid a moment ago, so the connection attempt is
  // refused.
  listener.close();
  SysStatus error;
  EXPECT_EQ(ConnectLoopback(port, error), nullptr);
  EXPECT_EQ(error.code, ECONNREFUSED);
}

}  // namespace
}  // namespace korvanta
