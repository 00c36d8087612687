#pragma once
// Starts the tray bridge once the window's first frame is on screen: initialise the tray,
// then answer its menu's requests; one second later the start-up auto-connect runs.
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <chrono>
#include <memory>

#include "app/services/tray_event_router.h"

namespace korvanta::app {

class AppContext;

class TrayBinding : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kAutoConnectDelay{1000};

  // `context` must outlive the binding; the window may go away first.
  TrayBinding(QQuickWindow& window, AppContext& context, QObject* parent = nullptr);
  ~TrayBinding() override;

  bool bound() const { return router_ != nullptr; }

 signals:
  // The start-up auto-connect has run (whether or not it connected).
  void autoConnectFinished(bool connected);

 private:
  void onFirstFrame();

  QPointer<QQuickWindow> window_;
  AppContext& context_;
  std::unique_ptr<TrayEventRouter> router_;
  QMetaObject::Connection firstFrame_;
  bool started_ = false;
};

}  // namespace korvanta::app
