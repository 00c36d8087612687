/*
 * Checks the progress of a download against a limit and aborts the reply once, leaving a flag that
 * the awaiting coroutine reads afterwards.
 */
#include "app/sources/reply_size_limit.h"

namespace korvanta::app {

ReplySizeLimit::ReplySizeLimit(QNetworkReply* reply, std::int64_t maxBytes)
    : reply_(reply), maxBytes_(maxBytes) {
  connection_ = QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                                 [this](qint64 received, qint64 total) {
                                   // An unknown length is reported as -1 and passes; then only the
                                   // received bytes count.
                                   if (exceeded_ || (received <= maxBytes_ && total <= maxBytes_)) return;
                                   exceeded_ = true;
                                   if (reply_) reply_->abort();
                                 });
}

// The handler uses this object, which may go before the reply does.
ReplySizeLimit::~ReplySizeLimit() { QObject::disconnect(connection_); }

}  // namespace korvanta::app
