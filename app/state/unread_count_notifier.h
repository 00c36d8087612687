#pragma once
// The number of unread inbox messages behind the side rail's badge. While a user is signed
// in it is polled every minute; a poll never fails (any failure counts as 0).
#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/sources/auth_api.h"
#include "app/state/auth_notifier.h"

namespace korvanta::app {

class UnreadCountNotifier : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPollInterval{60'000};

  // Both references must outlive the notifier; polls in flight when it goes away are
  // dropped without touching it.
  UnreadCountNotifier(AuthNotifier& auth, AuthApi& api,
                      std::chrono::milliseconds pollInterval = kPollInterval,
                      QObject* parent = nullptr);
  ~UnreadCountNotifier() override;

  int state() const { return state_; }
  bool isPolling() const { return timer_ != nullptr; }

  // Polls at once (without waiting for it) and then every poll interval; a running timer
  // is replaced.
  void startPolling();
  // The count keeps its value.
  void stopPolling();
  // One poll now.
  QCoro::Task<> refresh();
  // Zero without asking the server.
  void clearLocal();

 signals:
  void stateChanged();

 private:
  QCoro::Task<> _tick();
  void publish(int count);

  AuthNotifier& auth_;
  AuthApi& api_;
  std::chrono::milliseconds pollInterval_;
  std::unique_ptr<QTimer> timer_;
  int state_ = 0;
};

}  // namespace korvanta::app
