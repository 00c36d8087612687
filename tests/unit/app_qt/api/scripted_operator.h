/*
 * A loopback HTTP server with no routes, so each request drops into one fallback handler that logs
 * it, looks its path up in a map and either writes the scripted answer or parks the responder. The
 * map and the log are plain members used by both the test and the handler. A test therefore
 * scripts its paths first, lets the event loop run while its client talks to baseUrl(), and reads
 * seen() afterwards. A separate helper yields a URL for failures below HTTP, where no server
 * answers at all.
 */
#pragma once
// A small operator API stand-in for client tests: an HTTP server on a loopback port that
// answers each path with a scripted status and body (or never answers), and records what
// it was sent. Everything runs on the test's own event loop.
#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QUrlQuery>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/app_qt/api/core_application.h"

namespace korvanta::app::test_support {

// Filled by position further down, so the order of the fields matters: {404, body} sets the first
// two and leaves the JSON type and hang = false.
struct ScriptedAnswer {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  bool hang = false;  // take the request and never answer
};

struct SeenRequest {
  QByteArray method;
  QString path;
  QUrlQuery query;
  QByteArray authorization;
  QByteArray contentType;
  QByteArray body;
};

class ScriptedOperator {
 public:
  ScriptedOperator() {
    ensureCoreApplication();
    server_.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
          respond(request, std::move(responder));
        });
    // Port 0 lets the system pick a free port, so tests can run side by side. listen() returns the
    // port it got, or 0 on failure, which is what listening() tests.
    port_ = server_.listen(QHostAddress::LocalHost, 0);
  }

  ~ScriptedOperator() { held_.clear(); }

  bool listening() const { return port_ != 0; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The key is the bare path, since respond() looks up url().path(): a script for "/a?x=1" would
  // never match. Scripting a path again replaces its answer.
  void script(const QString& path, ScriptedAnswer answer) { answers_[path] = std::move(answer); }
  void script(const QString& path, int status, const QByteArray& body,
              const QByteArray& contentType = "application/json") {
    script(path, ScriptedAnswer{status, body, contentType, false});
  }

  // A reference to the live log: another request may reallocate it, so don't keep references to
  // its elements while the event loop runs.
  const std::vector<SeenRequest>& seen() const { return seen_; }

 private:
  static QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
      case QHttpServerRequest::Method::Get: return "GET";
      case QHttpServerRequest::Method::Post: return "POST";
      case QHttpServerRequest::Method::Put: return "PUT";
      case QHttpServerRequest::Method::Delete: return "DELETE";
      default: return "OTHER";
    }
  }

  static QByteArray header(const QHttpServerRequest& request, const QByteArray& name) {
    // Header names compare without regard to case, as HTTP requires. The first match wins, and an
    // absent header gives an empty array.
    for (const auto& [key, value] : request.headers())
      if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
  }

  void respond(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    // Logged before the lookup, so unscripted and hanging requests show up in seen() too.
    seen_.push_back(SeenRequest{methodName(request.method()), request.url().path(),
                                request.query(), header(request, "Authorization"),
                                header(request, "Content-Type"), request.body()});
    auto found = answers_.find(request.url().path());
    const ScriptedAnswer answer = found != answers_.end()
                                      ? found->second
                                      : ScriptedAnswer{404, R"({"error":"not scripted"})"};
    if (answer.hang) {
      // Keeping the responder leaves the request open. It has been moved from here, so the write
      // below must not be reached.
      held_.push_back(std::make_shared<QHttpServerResponder>(std::move(responder)));
      return;
    }
    responder.write(answer.body, answer.contentType,
                    static_cast<QHttpServerResponder::StatusCode>(answer.status));
  }

  QHttpServer server_;
  quint16 port_ = 0;
  std::map<QString, ScriptedAnswer> answers_;
  std::vector<SeenRequest> seen_;
  std::vector<std::shared_ptr<QHttpServerResponder>> held_;
};

// A loopback URL on which nothing listens: connections are refused.
inline std::string refusedBaseUrl() {
  ensureCoreApplication();
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  // Read before close(), because a server that no longer listens reports port 0.
  const quint16 port = probe.serverPort();
  probe.close();
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace korvanta::app::test_support
