#pragma once
// Loopback servers and a storage fixture for the node and subscription tests.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/storage/local_storage.h"
#include "app/base/storage/preferences_store.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/app_qt/api/scripted_operator.h"

namespace korvanta::app::test_support {

// Serves subscription bodies by path, with optional redirects, and records the headers
// each request came with.
class SubscriptionServer {
 public:
  struct Route {
    int status = 200;
    QByteArray body;
    QByteArray location;  // sent as Location when not empty
    bool hang = false;    // take the request and never answer
  };
  struct Seen {
    QString path;
    QByteArray userAgent;
    QByteArray accept;
  };

  SubscriptionServer() {
    ensureCoreApplication();
    server_.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
          respond(request, std::move(responder));
        });
    port_ = server_.listen(QHostAddress::LocalHost, 0);
  }
  ~SubscriptionServer() { held_.clear(); }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void route(const QString& path, Route route) { routes_[path] = std::move(route); }
  void serve(const QString& path, const std::string& body) {
    route(path, Route{200, QByteArray::fromStdString(body), {}, false});
  }
  const std::vector<Seen>& seen() const { return seen_; }

 private:
  static QByteArray header(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers())
      if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
  }

  void respond(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    seen_.push_back(
        {request.url().path(), header(request, "User-Agent"), header(request, "Accept")});
    auto found = routes_.find(request.url().path());
    const Route route = found != routes_.end() ? found->second : Route{404, "missing"};
    if (route.hang) {
      held_.push_back(std::make_shared<QHttpServerResponder>(std::move(responder)));
      return;
    }
    const auto status = static_cast<QHttpServerResponder::StatusCode>(route.status);
    if (route.location.isEmpty())
      responder.write(route.body, "text/plain", status);
    else
      responder.write(route.body, {{"Content-Type", "text/plain"}, {"Location", route.location}},
                      status);
  }

  QHttpServer server_;
  quint16 port_ = 0;
  std::map<QString, Route> routes_;
  std::vector<Seen> seen_;
  std::vector<std::shared_ptr<QHttpServerResponder>> held_;
};

// Answers every HTTP request after holding it for `holdMs` (never, when negative), and
// counts how many connections were open and unanswered at the same time.
class HoldingServer {
 public:
  explicit HoldingServer(int holdMs) : holdMs_(holdMs) {
    ensureCoreApplication();
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    server_.listen(QHostAddress::LocalHost, 0);
  }

  quint16 port() const { return server_.serverPort(); }
  int maxOpen() const { return maxOpen_; }
  int answered() const { return answered_; }

 private:
  void accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      auto state = std::make_shared<bool>(false);  // closed: answered or gone
      open(+1);
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, state] {
        if (!*state) open(-1);
        *state = true;
        socket->deleteLater();
      });
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, state] {
        if (!socket->readAll().contains("\r\n\r\n") || holdMs_ < 0) return;
        QTimer::singleShot(holdMs_, socket, [this, socket, state] {
          if (*state) return;
          // Counted as closed before the client can see the answer and start another.
          *state = true;
          open(-1);
          ++answered_;
          socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
          socket->disconnectFromHost();
        });
      });
    }
  }

  void open(int delta) {
    open_ += delta;
    maxOpen_ = std::max(maxOpen_, open_);
  }

  int holdMs_;
  QTcpServer server_;
  int open_ = 0;
  int maxOpen_ = 0;
  int answered_ = 0;
};

// A trojan share link per index, named "<tag> <index>".
inline std::string trojanLinks(const std::string& tag, int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i)
    text += "trojan://secret@10.1.0." + std::to_string(i) + ":443#" + tag + "%20" +
            std::to_string(i) + "\n";
  return text;
}

// A fresh storage file per test.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureCoreApplication();
    storage_.init(file());
  }

  std::filesystem::path file() const { return dir_ / "preferences.json"; }

  // The raw stored text under `key`, as written so far.
  std::optional<std::string> storedText(const std::string& key) {
    storage_.flush();
    return PreferencesStore(file()).get(key);
  }

  korvanta::test_support::TempDir dir_;
  LocalStorage storage_;
};

}  // namespace korvanta::app::test_support
