/*
 * Serves one fixed page to clients on the same machine from a background thread. The constructor
 * binds and listens before it starts the thread, so the port and URL are usable as soon as the
 * object exists. The thread polls for a client, reads its request, answers and closes the
 * connection before it takes the next. The two threads share only the atomic stop flag and page
 * counter, while the other members keep their values once the thread runs.
 */
#pragma once
// A minimal HTTP/1.1 server on 127.0.0.1 (ephemeral port) run by a thread of the test: GET /
// gets 200 with a fixed body, anything else 404; one request per connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace korvanta::test_support {

class LocalHttpServer {
 public:
  explicit LocalHttpServer(std::string body) : body_(std::move(body)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still zero here, so the kernel picks one at bind, and getsockname
    // writes that choice back into the same struct.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // Saved first because close may overwrite errno.
      const int error = errno;
      ::close(listenFd_);
      throw std::system_error(error, std::generic_category(), "listen on 127.0.0.1:0");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalHttpServer() {
    // The flag must be set before the join, or the loop would not end; an idle thread notices it
    // within about 100 ms. The descriptor is closed only after the join, so the thread cannot poll
    // a closed or reused number.
    stopping_ = true;
    thread_.join();
    ::close(listenFd_);
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int pagesServed() const { return pagesServed_; }

 private:
  void serve() {
    while (!stopping_) {
      pollfd waiting{listenFd_, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;  // wakes up to see `stopping_`
      const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }

  void answer(int client) {
    // A peer that never finishes its request must not hold the server (or its shutdown).
    timeval timeout{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string request;
    char buffer[1024];
    // The blank line that ends the headers may arrive split over several reads, so the search
    // covers all the text collected so far. Reading also stops at 16 KiB, and the request is then
    // answered from what has arrived.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16 * 1024) {
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      request.append(buffer, static_cast<size_t>(got));
    }
    // The space after the slash makes this match the root path alone: "GET /x HTTP/1.1" gets the
    // 404.
    const bool rootPage = request.starts_with("GET / ");
    const std::string_view status = rootPage ? "200 OK" : "404 Not Found";
    const std::string_view body = rootPage ? std::string_view(body_) : "not found\n";
    const std::string response = "HTTP/1.1 " + std::string(status) +
                                 "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                 std::string(body);
    size_t sent = 0;
    // One send may take only part of the response, so the loop resumes at the first unsent byte.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could end
    // the test process.
    while (sent < response.size()) {
      const ssize_t wrote =
          ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) return;
      sent += static_cast<size_t>(wrote);
    }
    // Reached only after the whole page went to the socket; 404 answers and aborted sends are not
    // counted.
    if (rootPage) ++pagesServed_;
  }

  std::string body_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> pagesServed_{0};
  std::thread thread_;
};

}  // namespace korvanta::test_support
