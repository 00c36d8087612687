#pragma once
// Aborts a reply whose answer grows past a limit, by its announced length or by what has
// arrived, so that a broken or hostile server cannot fill the memory before a deadline
// ends the exchange. Lives on the stack of the coroutine that awaits the reply.
#include <QMetaObject>
#include <QNetworkReply>
#include <QPointer>
#include <cstdint>

namespace korvanta::app {

class ReplySizeLimit {
 public:
  ReplySizeLimit(QNetworkReply* reply, std::int64_t maxBytes);
  ~ReplySizeLimit();
  ReplySizeLimit(const ReplySizeLimit&) = delete;
  ReplySizeLimit& operator=(const ReplySizeLimit&) = delete;

  bool exceeded() const { return exceeded_; }

 private:
  QPointer<QNetworkReply> reply_;
  std::int64_t maxBytes_;
  bool exceeded_ = false;
  QMetaObject::Connection connection_;
};

}  // namespace korvanta::app
