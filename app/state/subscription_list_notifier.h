#pragma once
// The subscription list that screens watch. After every change it reloads the list from
// storage rather than editing its own copy and says so; the container then reloads the
// node list.
#include <QCoroTask>
#include <QObject>
#include <string>
#include <vector>

#include "app/base/models/subscription.h"
#include "app/base/storage/local_storage.h"

namespace korvanta::app {

class SubscriptionListNotifier : public QObject {
  Q_OBJECT

 public:
  explicit SubscriptionListNotifier(LocalStorage& storage, QObject* parent = nullptr);

  const std::vector<Subscription>& state() const { return state_; }

  QCoro::Task<> add(Subscription subscription);
  // StorageException "订阅不存在" when the id is not in the current state.
  QCoro::Task<int> refresh(std::string id);
  QCoro::Task<> remove(std::string id);

 signals:
  void stateChanged();
  // A refresh found lines that gave no node; `note` says which and why.
  void linesSkipped(const QString& note);

 private:
  void reload();

  LocalStorage& storage_;
  std::vector<Subscription> state_;
};

}  // namespace korvanta::app
