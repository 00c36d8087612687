/*
 * Connects Qt's HTTP server to the router. A request is copied into a plain Request, answered by
 * the router, and the state is saved before the reply goes out, so a change is on file by the time
 * the client hears of it. The test controls can hold a request back or replace its answer.
 * Everything runs on the event loop, and a held request waits on a timer without blocking the
 * others.
 */
#include "tools/operator/operator_http_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>
#include <memory>

namespace korvanta::operator_server {

namespace {

Request toRequest(const QHttpServerRequest& request) {
  Request out;
  const QUrl url = request.url();
  out.path = url.path(QUrl::FullyDecoded).toStdString();
  // emplace() keeps the first value when a key appears more than once.
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
    out.query.emplace(key.toStdString(), value.toStdString());
  out.authorization = request.value("Authorization").toStdString();
  out.body = request.body().toStdString();
  switch (request.method()) {
    case QHttpServerRequest::Method::Get: out.method = "GET"; break;
    case QHttpServerRequest::Method::Post: out.method = "POST"; break;
    case QHttpServerRequest::Method::Put: out.method = "PUT"; break;
    case QHttpServerRequest::Method::Delete: out.method = "DELETE"; break;
    case QHttpServerRequest::Method::Patch: out.method = "PATCH"; break;
    case QHttpServerRequest::Method::Head: out.method = "HEAD"; break;
    case QHttpServerRequest::Method::Options: out.method = "OPTIONS"; break;
    default: out.method = "OTHER"; break;
  }
  return out;
}

void send(QHttpServerResponder& responder, const Reply& reply) {
  responder.write(QByteArray::fromStdString(reply.body),
                  QByteArray::fromStdString(reply.contentType),
                  static_cast<QHttpServerResponder::StatusCode>(reply.status));
}

}  // namespace

OperatorHttpServer::OperatorHttpServer(Router& router, AccountStore& store, TestControls controls)
    : router_(router), store_(store), controls_(std::move(controls)) {}

Reply OperatorHttpServer::answer(const Request& request) {
  // A forced reply skips both the handler and the save, so the request has no effect on the state.
  if (auto forced = controls_.forcedReply(request)) return *forced;
  Reply reply;
  try {
    reply = router_.dispatch(request);
  } catch (const std::exception& error) {
    // A stored record of an unexpected shape: answer, keep serving the others.
    reply = errorReply(500, std::string("internal error: ") + error.what());
  }
  try {
    // Also runs after a failed handler, which may have changed something before it threw. When
    // saving fails, the reply turns into a 500, but the change stays in memory and is tried again
    // with the next request.
    store_.saveIfChanged();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "korvanta-operator: %s\n", error.what());
    reply = errorReply(500, "cannot save state");
  }
  return reply;
}

bool OperatorHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  Request parsed = toRequest(request);
  // The responder can only be moved, so a shared pointer lets the timer's lambda carry it and keep
  // it alive until the reply is sent.
  auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
  const int64_t delayMs = controls_.delayFor(parsed);
  if (delayMs <= 0) {
    send(*responder, answer(parsed));
    return true;
  }
  // Becomes null when Qt destroys the socket, which can happen during the delay.
  QPointer<QTcpSocket> guard(socket);
  // Passing `this` as the context drops the timer if the server goes away first. The lambda uses
  // the parsed copy, since the Qt request is only borrowed for this call.
  QTimer::singleShot(static_cast<int>(delayMs), this,
                     [this, guard, responder, parsed = std::move(parsed)] {
                       // Answered after the delay, so it sees changes made by requests served
                       // meanwhile, and it takes effect even when the client has left.
                       const Reply reply = answer(parsed);
                       if (guard) send(*responder, reply);  // the client may have gone
                     });
  return true;
}

// Replies directly without going through answer(), so neither the test controls nor saving come
// into play.
void OperatorHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  send(responder, errorReply(404, "not found"));
}

}  // namespace korvanta::operator_server
