#pragma once
// The run log screen: the connection manager's lines of this run, followed live, with
// copy and clear.
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "view_model.h"

namespace korvanta::app {

class LogsViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)

 public:
  static constexpr const char* kCopiedNotice = QT_TR_NOOP("日志已复制");

  explicit LogsViewModel(QObject* parent = nullptr);

  QStringList lines() const { return lines_; }

  // Puts every line on the clipboard, one per line, and says so.
  Q_INVOKABLE void copyAll();
  // Empties this screen's list; lines logged afterwards still appear.
  Q_INVOKABLE void clear();

 signals:
  void linesChanged();

 private:
  void onAttached() override;
  QStringList lines_;
};

}  // namespace korvanta::app
