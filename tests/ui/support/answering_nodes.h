#pragma once
// Loopback ports that stand in for the test subscription's nodes: each accepts a
// connection and closes it at once, so a latency measurement reaches the node and ends
// without waiting. The share links name them as "127.0.0.1:1" to "127.0.0.1:4".
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <array>
#include <memory>
#include <string>

namespace korvanta::ui_test {

class AnsweringNodes {
 public:
  static constexpr int kCount = 4;

  AnsweringNodes() {
    for (auto& listener : listeners_) {
      listener = std::make_unique<QTcpServer>();
      listener->listen(QHostAddress::LocalHost, 0);
      QTcpServer* server = listener.get();
      QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
          socket->close();
          socket->deleteLater();
        }
      });
    }
  }

  // The port standing in for node `number` (1 to kCount).
  int port(int number) const { return listeners_.at(static_cast<std::size_t>(number - 1))->serverPort(); }

  // `links` with every "@127.0.0.1:N" (N from 1 to kCount, followed by "?" or "#") pointed
  // at the node's port.
  std::string pointLinksAt(std::string links) const {
    for (int n = 1; n <= kCount; ++n) {
      for (const char* after : {"?", "#"}) {
        const std::string from = "@127.0.0.1:" + std::to_string(n) + after;
        const std::string to = "@127.0.0.1:" + std::to_string(port(n)) + after;
        for (auto at = links.find(from); at != std::string::npos; at = links.find(from, at + to.size()))
          links.replace(at, from.size(), to);
      }
    }
    return links;
  }

 private:
  std::array<std::unique_ptr<QTcpServer>, kCount> listeners_;
};

}  // namespace korvanta::ui_test
