/*
 * Builds one network request from an ApiRequest, sends it and sorts the outcome into a JSON value
 * or an ApiHttpError. While the coroutine waits for the reply, two guards watch it, one for time
 * and one for size, and either can abort it. The guards are asked before the reply itself, since
 * an aborted reply would only tell of the abort and not of its cause.
 */
#include "app/sources/api_http_client.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

#include "app/base/api/api_http_error.h"
#include "app/sources/reply_deadlines.h"
#include "app/sources/reply_size_limit.h"

namespace korvanta::app {
// Request paths start with a slash, so the base must not end in one: a base ending in "/api//" is
// cut back to "/api".
ApiHttpClient::ApiHttpClient(const std::string& baseUrl, ApiTimeouts timeouts)
    : baseUrl_(QString::fromStdString(baseUrl)), timeouts_(timeouts) {
  while (baseUrl_.endsWith(u'/')) baseUrl_.chop(1);
}

QCoro::Task<Json> ApiHttpClient::send(ApiRequest request) {
  QUrl url(baseUrl_ + request.path);
  if (!request.query.isEmpty()) {
    QUrlQuery query;
    query.setQueryItems(request.query);
    url.setQuery(query);
  }
  QNetworkRequest networkRequest(url);
  networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  if (request.token)
    networkRequest.setRawHeader("Authorization",
                                QByteArray("Bearer ") + QByteArray::fromStdString(*request.token));
  // Even an empty object dumps to "{}", so the payload is empty only when the request has no body;
  // the deadlines rely on that.
  const QByteArray payload =
      request.body ? QByteArray::fromStdString(request.body->dump()) : QByteArray();

  // Declared before the two guards, so they are destroyed first and let go of a reply that still
  // exists.
  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
      network_.sendCustomRequest(networkRequest, request.method, payload));
  ReplyDeadlines deadlines(reply.get(),
                           {timeouts_.connect, timeouts_.receive, timeouts_.send},
                           !payload.isEmpty());
  const ReplySizeLimit sizeLimit(reply.get(), kMaxAnswerBytes);
  co_await reply.get();

  if (sizeLimit.exceeded())
    throw ApiHttpError(std::nullopt, nullptr,
                       "answer larger than " + std::to_string(kMaxAnswerBytes >> 20) + " MiB");
  if (deadlines.expired()) throw ApiHttpError(std::nullopt, nullptr, *deadlines.expired());
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const std::string description = reply->errorString().toStdString();
  // Without a status no HTTP answer came at all, as with a refused connection.
  if (!statusAttribute.isValid()) throw ApiHttpError(std::nullopt, nullptr, description);

  const int status = statusAttribute.toInt();
  // Read before the status is judged, because the body of an error status goes into the exception.
  const std::string bytes = reply->readAll().toStdString();
  if (status < 200 || status > 299)
    throw ApiHttpError(status, decodeResponseBody(bytes), description);
  // A 2xx whose body broke off on the way is no answer at all.
  if (reply->error() != QNetworkReply::NoError)
    throw ApiHttpError(std::nullopt, nullptr, description);
  if (request.plainText) co_return Json(bytes);
  co_return decodeResponseBody(bytes);
}

}  // namespace korvanta::app
