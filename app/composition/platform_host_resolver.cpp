#include "app/composition/platform_host_resolver.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <thread>

#include "runner/platform/ip_address.h"

namespace korvanta::app {
namespace {

// Carries one lookup's answer back to the event loop.
class LookupDone : public QObject {
  Q_OBJECT

 signals:
  void done();

 public:
  std::vector<QHostAddress> addresses;
};

QCoro::Task<HostLookupResult> lookUp(std::shared_ptr<korvanta::NameResolver> resolver,
                                     QString host, std::chrono::milliseconds limit) {
  // Released on whichever thread lets go last; deleteLater hands the deletion to its own.
  auto done = std::shared_ptr<LookupDone>(new LookupDone, [](LookupDone* d) { d->deleteLater(); });
  QPointer<LookupDone> target = done.get();
  const std::string name = host.toStdString();
  const auto timeoutMs = static_cast<std::uint32_t>(limit.count());
  // The thread keeps the answer object alive; it hands the answer over on the object's
  // own thread, so a lookup that outlives its awaiter touches nothing freed.
  std::thread([resolver, done, name, timeoutMs] {
    const auto found = resolver->resolve(name, timeoutMs);
    std::vector<QHostAddress> addresses;
    for (const auto& address : found)
      addresses.emplace_back(QString::fromStdString(korvanta::formatIp(address)));
    QMetaObject::invokeMethod(done.get(), [done, addresses = std::move(addresses)] {
      done->addresses = addresses;
      emit done->done();
    }, Qt::QueuedConnection);
  }).detach();

  // The resolver has its own time-out; the wait adds a margin so its answer decides.
  const auto answered = co_await qCoro(target.data(), &LookupDone::done, limit + std::chrono::seconds(1));
  HostLookupResult result;
  if (!answered) {
    result.error = QStringLiteral("timed out after %1s").arg(limit.count() / 1000);
    co_return result;
  }
  result.addresses = done->addresses;
  if (result.addresses.empty()) result.error = QStringLiteral("Host %1 not found").arg(host);
  co_return result;
}

}  // namespace

HostResolver platformHostResolver(std::shared_ptr<korvanta::NameResolver> resolver) {
  return [resolver](QString host, std::chrono::milliseconds limit) {
    return lookUp(resolver, std::move(host), limit);
  };
}

}  // namespace korvanta::app

#include "platform_host_resolver.moc"
