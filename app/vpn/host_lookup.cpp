#include "app/vpn/host_lookup.h"

#include <QCoroSignal>
#include <memory>

namespace korvanta::app {

namespace {
struct LaterDeleter {
  void operator()(QObject* object) const { object->deleteLater(); }
};
}  // namespace

void HostLookup::start(const QString& host) {
  id_ = QHostInfo::lookupHost(host, this, &HostLookup::onResult);
}

void HostLookup::abort() {
  if (id_ >= 0) QHostInfo::abortHostLookup(id_);
}

void HostLookup::onResult(const QHostInfo& info) {
  info_ = info;
  emit finished();
}

QCoro::Task<HostLookupResult> lookUpHost(QString host, std::chrono::milliseconds limit) {
  // Deleted later: the coroutine may resume from inside the lookup's own signal.
  std::unique_ptr<HostLookup, LaterDeleter> lookup(new HostLookup());
  // Connected before the lookup starts, so an answer that comes at once is not missed.
  auto finished = qCoro(lookup.get(), &HostLookup::finished, limit);
  lookup->start(host);
  const auto done = co_await std::move(finished);
  HostLookupResult result;
  if (!done.has_value()) {
    lookup->abort();
    result.error = QStringLiteral("timed out after %1s").arg(limit.count() / 1000.0);
    co_return result;
  }
  const QHostInfo& info = lookup->info();
  if (info.error() != QHostInfo::NoError) {
    result.error = info.errorString();
    co_return result;
  }
  const QList<QHostAddress> addresses = info.addresses();
  result.addresses.assign(addresses.begin(), addresses.end());
  co_return result;
}

}  // namespace korvanta::app
