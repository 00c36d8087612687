#pragma once
// The one-shot outcomes a connect waits on: the host reported "connected", a disconnect
// cancelled the connect, or the host reported an error (with its text). Each is filled
// once; later fills are ignored, so events after the wait has ended change nothing.
#include <QObject>
#include <optional>
#include <string>

namespace korvanta::app {

class ConnectSlots : public QObject {
  Q_OBJECT

 public:
  bool connected() const { return connected_; }
  bool cancelled() const { return cancelled_; }
  // Connected or cancelled: nothing more to wait for.
  bool settled() const { return connected_ || cancelled_; }
  const std::optional<std::string>& error() const { return error_; }

  void fillConnected() {
    if (settled()) return;
    connected_ = true;
    emit waitEnded();
  }
  void cancel() {
    if (settled()) return;
    cancelled_ = true;
    emit waitEnded();
  }
  void fillError(std::string message) {
    if (!error_) error_ = std::move(message);
  }

 signals:
  void waitEnded();

 private:
  bool connected_ = false;
  bool cancelled_ = false;
  std::optional<std::string> error_;
};

}  // namespace korvanta::app
