#include "app/vpn/qt_task_runner.h"

#include <QMetaObject>

namespace korvanta::app {

QtTaskRunner::QtTaskRunner(QObject* context) {
  if (context == nullptr) owned_ = context = new QObject();
  context_ = context;
}

QtTaskRunner::~QtTaskRunner() {
  // Tasks still queued for the owned context are discarded with it.
  delete owned_;
}

void QtTaskRunner::post(korvanta::Task task) {
  QObject* context = context_.data();
  if (context == nullptr) return;
  QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
}

}  // namespace korvanta::app
