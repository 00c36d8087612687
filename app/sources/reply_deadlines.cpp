/*
 * Watches one reply with a single timer that is armed anew as the exchange moves from connecting
 * through sending to receiving. The reply's signals drive the change of phase, and the text of the
 * current phase is kept so that it can be reported if the timer fires.
 */
#include "app/sources/reply_deadlines.h"

#include <utility>

namespace korvanta::app {
namespace {

// For 8000 ms and "connect" this gives "connect timed out after 8000 ms".
std::string describe(std::chrono::milliseconds limit, const char* what) {
  return std::string(what) + " timed out after " + std::to_string(limit.count()) + " ms";
}

}  // namespace

ReplyDeadlines::ReplyDeadlines(QNetworkReply* reply, const ReplyTimeouts& timeouts,
                               bool hasBody)
    : reply_(reply) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // Set before the abort, because aborting finishes the reply and the awaiting coroutine then
    // asks `expired`.
    expired_ = phase_;
    if (reply_) reply_->abort();
  });
  QObject::connect(reply, &QObject::destroyed, &timer_, [this] { timer_.stop(); });
  if (hasBody) {
    arm(timeouts.connect, describe(timeouts.connect, "connect"));
  } else {
    // With limits of 8000 and 15000 ms the text is "no answer within 23000 ms".
    const auto waiting = timeouts.connect + timeouts.receive;
    arm(waiting, "no answer within " + std::to_string(waiting.count()) + " ms");
  }
  QObject::connect(reply, &QNetworkReply::uploadProgress, &timer_,
                   [this, timeouts](qint64 sent, qint64) {
                     // Progress reported after the request is out must not bring the send limit
                     // back while the answer is awaited.
                     if (sent > 0 && !requestSent_)
                       arm(timeouts.send, describe(timeouts.send, "send"));
                   });
  // The limits are captured by value, as the constructor's reference may be gone when a signal
  // arrives.
  const auto receiving = [this, timeouts] {
    requestSent_ = true;
    arm(timeouts.receive, describe(timeouts.receive, "receive"));
  };
  // Any of these signals restarts the receive limit, so a slow but steady answer is not cut off.
  QObject::connect(reply, &QNetworkReply::requestSent, &timer_, receiving);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer_, receiving);
  QObject::connect(reply, &QNetworkReply::downloadProgress, &timer_, receiving);
}

// Starting a running timer restarts it, so only the newest limit counts.
void ReplyDeadlines::arm(std::chrono::milliseconds limit, std::string phase) {
  phase_ = std::move(phase);
  timer_.start(limit);
}

}  // namespace korvanta::app
