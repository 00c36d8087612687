#pragma once
// Fetching a subscription's content: over HTTP(S) for an address, or the text itself when
// the subscription holds share links inline.
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <chrono>
#include <cstdint>
#include <string>

#include "app/base/models/subscription.h"

namespace korvanta::app {

// True when `text` is share-link content to use directly: it parses as a URI with a
// scheme other than http/https (any letter case).
bool isInlineSubscription(const std::string& text);

// A subscription body larger than this is refused: ten thousand share links fit well
// within it.
inline constexpr std::int64_t kMaxSubscriptionBytes = 8 << 20;

struct SubscriptionFetchTimeouts {
  std::chrono::milliseconds connect{15000};
  std::chrono::milliseconds receive{30000};
  std::chrono::milliseconds send{15000};
};

class SubscriptionDataSource {
 public:
  explicit SubscriptionDataSource(SubscriptionFetchTimeouts timeouts = {});

  SubscriptionDataSource(const SubscriptionDataSource&) = delete;
  SubscriptionDataSource& operator=(const SubscriptionDataSource&) = delete;

  // The subscription's content. Throws NetworkException "拉取订阅失败: …" for transport
  // failures, statuses outside 200..399 and bodies over kMaxSubscriptionBytes,
  // "订阅内容异常: …" for anything else.
  QCoro::Task<std::string> fetch(Subscription subscription);

 private:
  SubscriptionFetchTimeouts timeouts_;
  QNetworkAccessManager network_;
};

}  // namespace korvanta::app
