#pragma once
// Collects the QML engine's warnings (binding loops, type errors) while it lives, so a
// test can require a screen to lay out cleanly. Messages still reach the previous
// handler, so they stay in the test's output.
#include <QtGlobal>
#include <QString>

#include <mutex>
#include <string>
#include <vector>

namespace korvanta::ui_test {

class QmlWarnings {
 public:
  QmlWarnings() {
    std::lock_guard lock(mutex());
    active() = this;
    previous_ = qInstallMessageHandler(&QmlWarnings::handle);
  }
  ~QmlWarnings() {
    std::lock_guard lock(mutex());
    qInstallMessageHandler(previous_);
    active() = nullptr;
  }
  QmlWarnings(const QmlWarnings&) = delete;
  QmlWarnings& operator=(const QmlWarnings&) = delete;

  // Every warning so far whose text contains `needle`.
  std::vector<std::string> containing(const std::string& needle) const {
    std::lock_guard lock(mutex());
    std::vector<std::string> found;
    for (const std::string& line : lines_)
      if (line.find(needle) != std::string::npos) found.push_back(line);
    return found;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QtMessageHandler forward = nullptr;
    {
      std::lock_guard lock(mutex());
      if (QmlWarnings* self = active()) {
        if (type == QtWarningMsg) self->lines_.push_back(text.toStdString());
        forward = self->previous_;
      }
    }
    if (forward) forward(type, context, text);
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static QmlWarnings*& active() {
    static QmlWarnings* current = nullptr;
    return current;
  }

  QtMessageHandler previous_ = nullptr;
  std::vector<std::string> lines_;
};

}  // namespace korvanta::ui_test
