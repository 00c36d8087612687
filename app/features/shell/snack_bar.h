#pragma once
// The window's one transient message at the bottom: the latest show() replaces what is
// shown. A message with an action may stay until the user dismisses it or uses it.
#include <QObject>
#include <QString>
#include <QTimer>

namespace korvanta::app {

class AppRouter;

class SnackBar : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  // Counts every show(), so a repeated text still reads as a new message.
  Q_PROPERTY(int serial READ serial NOTIFY changed)

 public:
  static constexpr int kDefaultDurationMs = 4000;

  explicit SnackBar(AppRouter& router, QObject* parent = nullptr);

  QString text() const { return text_; }
  QString actionLabel() const { return actionLabel_; }
  bool visible() const { return visible_; }
  int serial() const { return serial_; }

  // `durationMs` <= 0 keeps the message until it is dismissed or its action is used.
  Q_INVOKABLE void show(const QString& text, int durationMs = kDefaultDurationMs,
                        const QString& actionLabel = {}, const QString& actionRoute = {});
  Q_INVOKABLE void dismiss();
  // Runs the action: goes to its route and dismisses the message.
  Q_INVOKABLE void triggerAction();

 signals:
  void changed();

 private:
  AppRouter& router_;
  QTimer timer_;
  QString text_;
  QString actionLabel_;
  QString actionRoute_;
  bool visible_ = false;
  int serial_ = 0;
};

}  // namespace korvanta::app
