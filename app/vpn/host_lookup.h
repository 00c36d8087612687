#pragma once
// One name lookup through the system resolver (QHostInfo) that a coroutine can await with
// a time limit.
#include <QCoroTask>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace korvanta::app {

struct HostLookupResult {
  std::vector<QHostAddress> addresses;
  std::optional<QString> error;  // set when the lookup failed or ran out of time
};

// The addresses of `host`, or the lookup's error; "timed out after Ns" when `limit` passes
// first. Never throws.
QCoro::Task<HostLookupResult> lookUpHost(QString host, std::chrono::milliseconds limit);

// The signal source behind lookUpHost.
class HostLookup : public QObject {
  Q_OBJECT

 public:
  void start(const QString& host);
  void abort();
  const QHostInfo& info() const { return info_; }

 signals:
  void finished();

 private:
  void onResult(const QHostInfo& info);

  int id_ = -1;
  QHostInfo info_;
};

}  // namespace korvanta::app
