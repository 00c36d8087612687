/*
 * Two holders of the same shape: each adds the connection to a copy of its list and swaps the copy
 * in, so an exception while adding leaves state_ unchanged and unsignalled.
 */
#include "app/state/traffic_notifiers.h"

namespace korvanta::app {

TrafficNotifier::TrafficNotifier(LocalStorage& storage, QObject* parent)
    : QObject(parent), storage_(storage), state_(storage.loadTrafficHistory()) {}

void TrafficNotifier::record(const ConnectionTraffic& traffic) {
  auto next = state_;
  addToHistory(next, traffic);
  state_ = std::move(next);
  emit stateChanged();
  storage_.saveTrafficHistory(state_);
}

ServerTrafficNotifier::ServerTrafficNotifier(LocalStorage& storage, QObject* parent)
    : QObject(parent), storage_(storage), state_(storage.loadServerTraffic()) {}

void ServerTrafficNotifier::record(const ConnectionTraffic& traffic) {
  auto next = state_;
  addToServerTotals(next, traffic);
  state_ = std::move(next);
  emit stateChanged();
  // Writes the whole list, not just the connection added.
  storage_.saveServerTraffic(state_);
}

}  // namespace korvanta::app
