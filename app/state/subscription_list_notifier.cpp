/*
 * Runs each change through a VpnRepository made for that one call, then reads the stored list
 * back. An exception from the repository leaves before reload, so state_ stays as it was and no
 * signal goes out.
 */
#include "app/state/subscription_list_notifier.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

#include "app/base/core/app_exception.h"
#include "app/state/vpn_repository.h"

namespace korvanta::app {

SubscriptionListNotifier::SubscriptionListNotifier(LocalStorage& storage, QObject* parent)
    : QObject(parent), storage_(storage), state_(storage.loadSubscriptions()) {}

void SubscriptionListNotifier::reload() {
  state_ = storage_.loadSubscriptions();
  emit stateChanged();
}

QCoro::Task<> SubscriptionListNotifier::add(Subscription subscription) {
  VpnRepository repository(storage_);
  co_await repository.addSubscription(std::move(subscription));
  reload();
}

QCoro::Task<int> SubscriptionListNotifier::refresh(std::string id) {
  auto found = std::find_if(state_.begin(), state_.end(),
                            [&](const Subscription& s) { return s.id == id; });
  if (found == state_.end())
    throw StorageException(QCoreApplication::translate("subscription", "订阅不存在").toStdString());
  VpnRepository repository(storage_);
  // found points into state_ and must not be used after the wait, when another reload may have
  // replaced the vector. The parameter is taken by value, so the repository works on its own copy.
  const int count = co_await repository.refreshSubscription(*found);
  reload();
  if (!repository.skippedNote().empty())
    emit linesSkipped(QString::fromStdString(repository.skippedNote()));
  co_return count;
}

QCoro::Task<> SubscriptionListNotifier::remove(std::string id) {
  VpnRepository repository(storage_);
  co_await repository.deleteSubscription(std::move(id));
  reload();
}

}  // namespace korvanta::app
