#pragma once
// The two one-shot outcomes a connect waits on: the host reported "connected", or it
// reported an error (with its text). Each is filled once; later fills are ignored, so
// events after the wait has ended change nothing.
#include <QObject>
#include <optional>
#include <string>

namespace korvanta::app {

class ConnectSlots : public QObject {
  Q_OBJECT

 public:
  bool connected() const { return connected_; }
  const std::optional<std::string>& error() const { return error_; }

  void fillConnected() {
    if (connected_) return;
    connected_ = true;
    emit connectedFilled();
  }
  void fillError(std::string message) {
    if (!error_) error_ = std::move(message);
  }

 signals:
  void connectedFilled();

 private:
  bool connected_ = false;
  std::optional<std::string> error_;
};

}  // namespace korvanta::app
