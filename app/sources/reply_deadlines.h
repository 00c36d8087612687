#pragma once
// Connect, send and receive deadlines for one QNetworkReply. Qt has a single transfer
// time-out for a whole exchange; HTTP clients here want a connect/send deadline until the
// request has been written and then an inactivity deadline while the answer arrives.
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>

namespace korvanta::app {

struct ReplyTimeouts {
  std::chrono::milliseconds connect;
  std::chrono::milliseconds receive;
  std::chrono::milliseconds send;
};

// Qt 6.4 reports the written request (requestSent) only for requests with a body, so for
// the others the connect and receive limits run back to back until the answer starts.
// When a deadline runs out the reply is aborted and `expired` says which one. Lives on the
// stack of the coroutine that awaits the reply.
class ReplyDeadlines {
 public:
  ReplyDeadlines(QNetworkReply* reply, const ReplyTimeouts& timeouts, bool hasBody);

  ReplyDeadlines(const ReplyDeadlines&) = delete;
  ReplyDeadlines& operator=(const ReplyDeadlines&) = delete;

  const std::optional<std::string>& expired() const { return expired_; }

 private:
  void arm(std::chrono::milliseconds limit, std::string phase);

  // The reply may go before the awaiting coroutine does (its network manager was
  // destroyed while the request was open); the deadline then has nothing to abort.
  QPointer<QNetworkReply> reply_;
  QTimer timer_;
  bool requestSent_ = false;
  std::string phase_;
  std::optional<std::string> expired_;
};

// Owning handle for a reply: deleted later, once Qt is done delivering its signals.
struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

}  // namespace korvanta::app
