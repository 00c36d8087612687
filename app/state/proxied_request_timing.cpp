/*
 * Sends one request over a network manager of its own and folds the outcome into a single number:
 * a time, a time-out or a failure. The stopwatch starts just before the request is issued, so
 * setting up the connection through the proxy is part of the figure.
 */
#include "app/state/proxied_request_timing.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include "app/base/models/server_node.h"

namespace korvanta::app {

QCoro::Task<int> timeRequestThroughSocks(quint16 proxyPort, QUrl url, std::chrono::milliseconds timeout) {
  try {
    // A manager per request: each proxy port is another node, and nothing is shared.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", proxyPort));
    QNetworkRequest request(url);
    // A redirect counts as the answer itself: following it would add a second request to the time.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Connection", "close");
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Declared after the manager, the reply is destroyed first, while its manager still exists.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    const bool finished = co_await qCoro(reply.get()).waitForFinished(timeout);
    const qint64 elapsed = stopwatch.elapsed();
    if (!finished) {
      reply->abort();
      co_return ServerNode::kLatencyTimedOut;
    }
    // Any HTTP status proves the request crossed the node; a bare network error does not.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 after 120 ms therefore gives 120, while a connection that broke before any status line
    // gives a failure.
    if (!status.isValid()) {
      co_return reply->error() == QNetworkReply::TimeoutError ? ServerNode::kLatencyTimedOut
                                                              : ServerNode::kLatencyFailed;
    }
    co_return static_cast<int>(elapsed);
  } catch (...) {
    co_return ServerNode::kLatencyFailed;
  }
}

}  // namespace korvanta::app
