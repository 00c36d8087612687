#pragma once

// An OpenVPN management interface on 127.0.0.1 for unit tests, speaking just what the
// host uses: the password prompt (checked against the password file OpenVPN would
// read), "state on all", "status 2" and "signal SIGTERM". It serves one connection at a
// time, each start's in turn.
//
//   FakeManagementServer server;
//   server.listen(port, passwordFile);      // binds at once (0: any free port, see port());
//                                           // serves on its own thread; passwordFile()
//                                           // answers what the password file holds
//   server.announceConnected();             // the next reply carries >STATE:…,CONNECTED
//   server.announce(">PASSWORD:…\r\n");      // the next reply carries this notification
//   server.sendAfterLogin(">PASSWORD:…\r\n"); // sent with the password's acceptance
//   server.commands();                      // {"state on all", "status 2", …}
//
// Each "status 2" answer carries the counters 1000 + 100·n received and 2000 + 10·n sent
// for the n-th status command (n from 0), so the traffic grows by 100 and 10 a poll.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_sockets.h"


namespace korvanta::vpn_test {

using test_support::SocketHandle;

class FakeManagementServer {
 public:
  ~FakeManagementServer() { close(); }

  // Throws when the port cannot be bound. `passwordFile` answers what the password file
  // holds when a client logs in.
  void listen(std::uint16_t port, std::function<std::string()> passwordFile) {
    passwordFile_ = std::move(passwordFile);
    listener_ = test_support::tcpSocket();
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listener_, 1) < 0)
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    thread_ = std::thread([this] { serve(); });
  }

  // The bound port (useful after listen(0, …)).
  std::uint16_t port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }

  void close() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ != test_support::kNoSocket) test_support::closeSocket(listener_);
    listener_ = test_support::kNoSocket;
  }

  void announceConnected() {
    announce(">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,203.0.113.5,1194,,\r\n");
  }
  void announce(std::string notification) {
    std::lock_guard lock(mutex_);
    announcement_ = std::move(notification);
  }
  // As OpenVPN does with a query it raised before the client connected.
  void sendAfterLogin(std::string notification) {
    std::lock_guard lock(mutex_);
    afterLogin_ = std::move(notification);
  }
  // Called (on the server's thread) when "signal SIGTERM" arrives.
  void onSigterm(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    onSigterm_ = std::move(action);
  }

  std::vector<std::string> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  std::size_t count(const std::string& command) const {
    std::size_t n = 0;
    for (const std::string& c : commands()) n += c == command;
    return n;
  }
  // The password the client sent; empty until it did.
  std::string passwordReceived() const {
    std::lock_guard lock(mutex_);
    return passwordReceived_;
  }
  bool passwordAccepted() const { return accepted_; }
  // The last announcement has gone out.
  bool announced() const {
    std::lock_guard lock(mutex_);
    return announced_ && announcement_.empty();
  }

 private:
  // Waits for readable data on `fd`, watching for close(); false when stopping.
  bool waitReadable(SocketHandle fd) {
    while (!stopping_) {
      if (test_support::readable(fd, 5)) return true;
    }
    return false;
  }

  // The next line the client sent, without CR LF; false when the connection ended.
  bool readLine(SocketHandle fd, std::string& pending, std::string& line) {
    for (;;) {
      if (const auto feed = pending.find('\n'); feed != std::string::npos) {
        line = pending.substr(0, feed);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pending.erase(0, feed + 1);
        return true;
      }
      if (!waitReadable(fd)) return false;
      char buffer[512];
      const auto got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      pending.append(buffer, static_cast<std::size_t>(got));
    }
  }

  static void sendText(SocketHandle fd, const std::string& text) {
    ::send(fd, text.data(), static_cast<int>(text.size()), test_support::kNoSignal);
  }

  std::string stateLine() {
    std::lock_guard lock(mutex_);
    if (announcement_.empty()) return {};
    announced_ = true;
    return std::exchange(announcement_, {});
  }

  void serve() {
    while (waitReadable(listener_)) {
      const SocketHandle fd = ::accept(listener_, nullptr, nullptr);
      if (fd == test_support::kNoSocket) continue;
      serveConnection(fd);
      test_support::closeSocket(fd);
    }
  }

  void serveConnection(SocketHandle fd) {
    sendText(fd, "ENTER PASSWORD:");
    std::string pending;
    std::string line;
    if (readLine(fd, pending, line)) {
      {
        std::lock_guard lock(mutex_);
        passwordReceived_ = line;
      }
      std::string expected = passwordFile_();
      if (!expected.empty() && expected.back() == '\n') expected.pop_back();
      accepted_ = !expected.empty() && line == expected;
      if (accepted_) {
        std::string extra;
        {
          std::lock_guard lock(mutex_);
          extra = afterLogin_;
        }
        sendText(fd,
                 "SUCCESS: password is correct\r\n>INFO:OpenVPN Management Interface "
                 "Version 5 -- type 'help' for more info\r\n" +
                     extra);
        serveCommands(fd, pending);
      } else {
        sendText(fd, "ERROR: bad password\r\n");
      }
    }
  }

  void serveCommands(SocketHandle fd, std::string& pending) {
    std::string line;
    int polls = 0;
    while (readLine(fd, pending, line)) {
      std::function<void()> sigterm;
      {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
        sigterm = onSigterm_;
      }
      if (line == "state on all") {
        sendText(fd, "1700000000,CONNECTING,,,,,,\r\nEND\r\n" + stateLine());
      } else if (line == "status 2") {
        const int n = polls++;
        sendText(fd, stateLine() +
                         "OpenVPN STATISTICS\r\nUpdated,2024-01-01 10:00:00\r\n"
                         "TUN/TAP read bytes,96\r\nTUN/TAP write bytes,48\r\n"
                         "TCP/UDP read bytes," +
                         std::to_string(1000 + 100 * n) +
                         "\r\n"
                         "TCP/UDP write bytes," +
                         std::to_string(2000 + 10 * n) +
                         "\r\n"
                         "Auth read bytes,48\r\nEND\r\n");
      } else if (line == "signal SIGTERM") {
        sendText(fd, "SUCCESS: signal SIGTERM thrown\r\n");
        if (sigterm) sigterm();
      } else {
        sendText(fd, "ERROR: unknown command, enter 'help' for more options\r\n");
      }
    }
  }

  SocketHandle listener_ = test_support::kNoSocket;
  std::function<std::string()> passwordFile_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> announced_{false};
  std::atomic<bool> accepted_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  std::string passwordReceived_;
  std::string announcement_;
  std::string afterLogin_;
  std::function<void()> onSigterm_;
};

}  // namespace korvanta::vpn_test
