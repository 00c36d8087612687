#pragma once
// The main window: the QML engine with the app's root, 1024 × 675 logical pixels centred
// in the primary screen's work area. With a tray icon present, closing only hides it to
// the tray; without one a close ends the program.
#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <functional>
#include <memory>

#include "tray_channel.h"

namespace korvanta::shell {

class HostWindow : public QObject, public TrayHostWindow {
  Q_OBJECT

 public:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 675;
  static constexpr const char* kTitle = "Korvanta";
  static constexpr const char* kHiddenBalloon = "已最小化到系统托盘，后台运行中";
  static constexpr const char* kRootQml = "qrc:/Korvanta/shell/KorvantaApp.qml";

  explicit HostWindow(QObject* parent = nullptr);
  ~HostWindow() override;

  // Loads the app's root and shows it centred; `prepare` readies the engine before the
  // load (gives it the app's context). False when the QML cannot be loaded.
  bool open(const std::function<void(QQmlEngine&)>& prepare, const QUrl& root = QUrl(kRootQml));
  QQuickWindow* window() const { return window_; }
  QQmlApplicationEngine* engine() const { return engine_.get(); }

  void setTray(TrayIcon* tray) override { tray_ = tray; }
  TrayIcon* tray() const { return tray_; }
  void showAndRaise() override;
  void destroyWindow() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QPointer<QQuickWindow> window_;
  TrayIcon* tray_ = nullptr;
};

// The window's origin: centred in `workArea` (logical pixels), never left of or above it.
QPoint centredOrigin(const QRect& workArea, const QSize& size);

}  // namespace korvanta::shell
