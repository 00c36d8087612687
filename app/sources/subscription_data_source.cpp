/*
 * Turns a subscription into its raw text. fetch() hands inline share links straight back and sends
 * anything else through download(), which makes one GET request, waits for the reply under time
 * and size limits and returns the body. Transport failures get their wording in download();
 * fetch() passes those on and wraps other standard exceptions in a message of its own.
 */
#include "app/sources/subscription_data_source.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <exception>
#include <memory>
#include <string_view>

#include "app/base/core/app_exception.h"
#include "app/base/protocols/uri_scheme.h"
#include "app/sources/reply_deadlines.h"
#include "app/sources/reply_size_limit.h"

namespace korvanta::app {
namespace {

constexpr std::string_view kWhitespace = " \t\r\n\f\v";

// The result is a view into the caller's characters, so that string must outlive it. Blank text
// gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhitespace);
  return text.substr(first, last - first + 1);
}

QCoro::Task<std::string> download(QNetworkAccessManager& network, const Subscription& subscription,
                                  const SubscriptionFetchTimeouts& timeouts) {
  QNetworkRequest request(QUrl(QString::fromStdString(subscription.url)));
  const std::string userAgent =
      subscription.userAgent.value_or(std::string(Subscription::kDefaultUserAgent));
  request.setRawHeader("User-Agent", QByteArray::fromStdString(userAgent));
  request.setRawHeader("Accept", "*/*");

  // Declared before the two guards, so they are destroyed before the reply they were given.
  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(network.get(request));
  ReplyDeadlines deadlines(reply.get(), {timeouts.connect, timeouts.receive, timeouts.send},
                           false);
  const ReplySizeLimit sizeLimit(reply.get(), kMaxSubscriptionBytes);
  co_await reply.get();

  const QString failed = QCoreApplication::translate("subscription", "拉取订阅失败: %1");
  // The two limits are asked first, so their own messages win over the status and errorString()
  // texts below.
  if (sizeLimit.exceeded()) {
    const QString tooLarge = QCoreApplication::translate("subscription", "内容超过 %1 MiB")
                                 .arg(kMaxSubscriptionBytes >> 20);
    throw NetworkException(failed.arg(tooLarge).toStdString());
  }
  if (deadlines.expired())
    throw NetworkException(failed.arg(QString::fromStdString(*deadlines.expired())).toStdString());
  // The attribute is invalid when no HTTP answer came, as with a refused connection. A 204 passes
  // this test; a 404 throws.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid() || status.toInt() < 200 || status.toInt() > 399)
    throw NetworkException(failed.arg(reply->errorString()).toStdString());
  // An accepted status whose body broke off on the way (or a redirect loop) is no answer.
  if (reply->error() != QNetworkReply::NoError)
    throw NetworkException(failed.arg(reply->errorString()).toStdString());
  co_return reply->readAll().toStdString();
}

}  // namespace

bool isInlineSubscription(const std::string& text) {
  // Text without a scheme is not inline either, so fetch() treats it as an address.
  const std::string scheme = leadingScheme(trimmed(text));
  return !scheme.empty() && scheme != "http" && scheme != "https";
}

SubscriptionDataSource::SubscriptionDataSource(SubscriptionFetchTimeouts timeouts)
    : timeouts_(timeouts) {}

QCoro::Task<std::string> SubscriptionDataSource::fetch(Subscription subscription) {
  // Returned as stored: the trimming in isInlineSubscription() serves the test alone.
  if (isInlineSubscription(subscription.url)) co_return subscription.url;
  try {
    co_return co_await download(network_, subscription, timeouts_);
  } catch (const NetworkException&) {
    // Passes on with its wording intact instead of being wrapped by the general handler below.
    throw;
  } catch (const std::exception& failure) {
    throw NetworkException(QCoreApplication::translate("subscription", "订阅内容异常: %1")
                               .arg(QString::fromUtf8(failure.what()))
                               .toStdString());
  }
}

}  // namespace korvanta::app
