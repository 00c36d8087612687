/*
 * Both the timer and refresh poll through _tick, and each count goes through publish, which
 * signals only when the number differs.
 */
#include "app/state/unread_count_notifier.h"

#include <QPointer>

namespace korvanta::app {

UnreadCountNotifier::UnreadCountNotifier(AuthNotifier& auth, AuthApi& api,
                                         std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent), auth_(auth), api_(api), pollInterval_(pollInterval) {}

UnreadCountNotifier::~UnreadCountNotifier() = default;

void UnreadCountNotifier::publish(int count) {
  if (count == state_) return;
  state_ = count;
  emit stateChanged();
}

void UnreadCountNotifier::startPolling() {
  stopPolling();
  // Dropping the task does not cancel it: a QCoro coroutine starts at once and runs on by itself.
  [[maybe_unused]] QCoro::Task<> first = _tick();
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(pollInterval_);
  connect(timer_.get(), &QTimer::timeout, this, [this] {
    [[maybe_unused]] QCoro::Task<> poll = _tick();
  });
  timer_->start();
}

// A poll already waiting still publishes its count afterwards.
void UnreadCountNotifier::stopPolling() { timer_.reset(); }

QCoro::Task<> UnreadCountNotifier::refresh() { return _tick(); }

void UnreadCountNotifier::clearLocal() { publish(0); }

QCoro::Task<> UnreadCountNotifier::_tick() {
  const std::string token = auth_.token();
  if (token.empty()) {
    publish(0);
    co_return;
  }
  // Turns null if the notifier is destroyed during the wait; the late count is then dropped.
  QPointer<UnreadCountNotifier> alive(this);
  AuthApi& api = api_;
  const int count = co_await api.unreadCount(token);
  if (alive) publish(count);
}

}  // namespace korvanta::app
