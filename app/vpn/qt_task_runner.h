#pragma once
// A channel task runner that runs each task on the Qt event loop of `context`'s thread,
// queued behind what is already waiting there, in posting order. Tasks posted after the
// context is destroyed are dropped.
#include <QObject>
#include <QPointer>

#include "channel/task_runner.h"

namespace korvanta::app {

class QtTaskRunner final : public korvanta::TaskRunner {
 public:
  // `context` decides the thread; without one the runner makes its own on the calling thread.
  explicit QtTaskRunner(QObject* context = nullptr);
  ~QtTaskRunner() override;

  // Any thread.
  void post(korvanta::Task task) override;

 private:
  QPointer<QObject> context_;
  QObject* owned_ = nullptr;
};

}  // namespace korvanta::app
