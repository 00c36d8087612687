/*
 * Exercises `ConnectLoopback` and the connection it returns against a real Winsock listener in the
 * same process. `Listener` binds in its constructor but listens on a separate call, so one helper
 * serves both the refused and the connected cases. Connecting comes before `accept` on the same
 * thread, which works because the listen backlog completes the handshake. Text then passes both
 * ways, and a receive is ended by the peer's close or by the connection's own shutdown.
 */
#include "runner/platform/loopback_tcp.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "runner/platform/windows/winsock.h"

namespace korvanta {
namespace {

// Generous bounds for a loaded machine; nothing here asserts how fast it is.
constexpr std::uint32_t kPatienceMs = 20000;

// A listening socket on 127.0.0.1 with a port the system chose.
class Listener {
 public:
  // Winsock has to be started before the first socket call. The port stays zero in the bind, so
  // the system picks a free one and `getsockname` reads it back.
  Listener() {
    win::EnsureWinsock();
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (peer_ != INVALID_SOCKET) closesocket(peer_);
    closesocket(socket_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  void listen() { ::listen(socket_, 1); }
  std::uint16_t port() const { return port_; }
  SOCKET accept() { return peer_ = ::accept(socket_, nullptr, nullptr); }
  // Resetting the handle keeps the destructor from closing the same socket twice.
  void closePeer() {
    closesocket(peer_);
    peer_ = INVALID_SOCKET;
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  SOCKET peer_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

// `status` tells a timeout from a close, since both give an empty string.
std::string receiveText(LoopbackConnection& connection, ReadStatus& status) {
  char buffer[64];
  const OutputRead read = connection.receive(buffer, sizeof buffer, kPatienceMs);
  status = read.status;
  return std::string(buffer, read.status == ReadStatus::Data ? read.bytes : 0);
}

TEST(WindowsLoopbackTest, PortNobodyListensOnIsRefused) {
  Listener bound;  // bound, never listening: the port is ours and nobody accepts on it
  SysStatus error;
  EXPECT_EQ(ConnectLoopback(bound.port(), error), nullptr);
  EXPECT_EQ(error.code, ECONNREFUSED) << error.message;
  EXPECT_FALSE(error.message.empty());
}

TEST(WindowsLoopbackTest, SendsAndReceivesUntilThePeerCloses) {
  Listener server;
  server.listen();
  SysStatus error;
  auto connection = ConnectLoopback(server.port(), error);
  ASSERT_TRUE(connection) << error.message;
  EXPECT_TRUE(error.ok());
  const SOCKET peer = server.accept();
  ASSERT_NE(peer, INVALID_SOCKET);

  ASSERT_TRUE(connection->send("state on\r\n").ok());
  char buffer[64];
  const int got = ::recv(peer, buffer, sizeof buffer, 0);
  EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), "state on\r\n");

  char nothing[8];
  // Must run before the peer sends: with nothing to read, the open connection says Timeout after
  // 50 ms, not Closed.
  EXPECT_EQ(connection->receive(nothing, sizeof nothing, 50).status, ReadStatus::Timeout);
  ::send(peer, "SUCCESS\r\n", 9, 0);
  ReadStatus status;
  EXPECT_EQ(receiveText(*connection, status), "SUCCESS\r\n");
  EXPECT_EQ(status, ReadStatus::Data);

  server.closePeer();
  receiveText(*connection, status);
  EXPECT_EQ(status, ReadStatus::Closed);
}

TEST(WindowsLoopbackTest, ShutdownWakesAReceiveInProgress) {
  Listener server;
  server.listen();
  SysStatus error;
  auto connection = ConnectLoopback(server.port(), error);
  ASSERT_TRUE(connection) << error.message;
  ASSERT_NE(server.accept(), INVALID_SOCKET);

  // Without the wake-up the receive would wait out its whole timeout and say Timeout.
  ReadStatus status = ReadStatus::Data;
  std::thread reader([&] {
    char buffer[16];
    status = connection->receive(buffer, sizeof buffer, 10 * kPatienceMs).status;
  });
  // Gives the reader time to block inside `receive`, so the shutdown meets a call in progress.
  Sleep(100);
  connection->shutdown();
  // The join has to come before `status` is read, because the reader thread writes it.
  reader.join();
  EXPECT_EQ(status, ReadStatus::Closed);
}

}  // namespace
}  // namespace korvanta
