#pragma once
// Turns the requests to stop a running command into one Qt signal on the thread that made
// this object: SIGINT and SIGTERM on Linux; Ctrl+C, Ctrl+Break and the console closing
// (or the user signing out) on Windows. One at a time; the system's default handling comes
// back when it goes away.
#include <QObject>

namespace korvanta::cli {

class StopSignals : public QObject {
  Q_OBJECT

 public:
  StopSignals();
  ~StopSignals() override;

 signals:
  void stopRequested();

 private:
  QObject* watcher_ = nullptr;  // Linux: the notifier on the self-pipe
};

}  // namespace korvanta::cli
