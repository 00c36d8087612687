#pragma once
// The operator API's HTTP transport: one QNetworkAccessManager, the base URL, the JSON
// content type, the bearer header and the time-outs. Every exchange either yields the
// decoded body of a 2xx answer or throws ApiHttpError.
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/base/core/json.h"

namespace korvanta::app {

struct ApiTimeouts {
  // Until the request has been written: connecting, then sending its body (each upload
  // step restarts the clock with `send`).
  std::chrono::milliseconds connect{8000};
  // Once the request is out: the longest silence while waiting for and reading the answer.
  // Requests without a body get connect + receive until the answer starts, because Qt
  // does not say when such a request has been written.
  std::chrono::milliseconds receive{15000};
  std::chrono::milliseconds send{8000};
};

struct ApiRequest {
  QByteArray method = "GET";
  QString path;  // "/auth/…"
  std::optional<std::string> token;
  QList<QPair<QString, QString>> query;
  std::optional<Json> body;
  bool plainText = false;  // hand the body on as text instead of decoding JSON
};

class ApiHttpClient {
 public:
  // An answer larger than this is cut off and fails: no operator answer comes near it.
  static constexpr std::int64_t kMaxAnswerBytes = 2 << 20;

  ApiHttpClient(const std::string& baseUrl, ApiTimeouts timeouts);

  ApiHttpClient(const ApiHttpClient&) = delete;
  ApiHttpClient& operator=(const ApiHttpClient&) = delete;

  const QString& baseUrl() const { return baseUrl_; }

  // The decoded body (JSON value, null when empty, the text itself for plain text or a
  // body that is not JSON). Throws ApiHttpError for other statuses and transport failures.
  QCoro::Task<Json> send(ApiRequest request);

 private:
  QString baseUrl_;
  ApiTimeouts timeouts_;
  QNetworkAccessManager network_;
};

}  // namespace korvanta::app
