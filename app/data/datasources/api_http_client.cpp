#include "app/data/datasources/api_http_client.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

#include "app/data/datasources/api_http_error.h"

namespace korvanta::app {
namespace {

std::string describe(std::chrono::milliseconds limit, const char* what) {
  return std::string(what) + " timed out after " + std::to_string(limit.count()) + " ms";
}

// Qt has one transfer time-out for a whole exchange. This splits it the way the API wants:
// a connect/send deadline until the request has been written, then an inactivity deadline
// while the answer arrives. Qt 6.4 reports the written request (requestSent) only for
// requests with a body, so for the others the connect and receive limits run back to back
// until the answer starts. When a deadline runs out the reply is aborted and `expired`
// says which one.
class ReplyDeadlines {
 public:
  ReplyDeadlines(QNetworkReply* reply, const ApiTimeouts& timeouts, bool hasBody)
      : reply_(reply) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      expired_ = phase_;
      reply_->abort();
    });
    if (hasBody) {
      arm(timeouts.connect, describe(timeouts.connect, "connect"));
    } else {
      const auto waiting = timeouts.connect + timeouts.receive;
      arm(waiting, "no answer within " + std::to_string(waiting.count()) + " ms");
    }
    QObject::connect(reply, &QNetworkReply::uploadProgress, &timer_,
                     [this, timeouts](qint64 sent, qint64) {
                       if (sent > 0 && !requestSent_)
                         arm(timeouts.send, describe(timeouts.send, "send"));
                     });
    const auto receiving = [this, timeouts] {
      requestSent_ = true;
      arm(timeouts.receive, describe(timeouts.receive, "receive"));
    };
    QObject::connect(reply, &QNetworkReply::requestSent, &timer_, receiving);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer_, receiving);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &timer_, receiving);
  }

  const std::optional<std::string>& expired() const { return expired_; }

 private:
  void arm(std::chrono::milliseconds limit, std::string phase) {
    phase_ = std::move(phase);
    timer_.start(limit);
  }

  QNetworkReply* reply_;
  QTimer timer_;
  bool requestSent_ = false;
  std::string phase_;
  std::optional<std::string> expired_;
};

struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

}  // namespace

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
  const QByteArray payload =
      request.body ? QByteArray::fromStdString(request.body->dump()) : QByteArray();

  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
      network_.sendCustomRequest(networkRequest, request.method, payload));
  ReplyDeadlines deadlines(reply.get(), timeouts_, !payload.isEmpty());
  co_await reply.get();

  if (deadlines.expired()) throw ApiHttpError(std::nullopt, nullptr, *deadlines.expired());
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const std::string description = reply->errorString().toStdString();
  if (!statusAttribute.isValid()) throw ApiHttpError(std::nullopt, nullptr, description);

  const int status = statusAttribute.toInt();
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
