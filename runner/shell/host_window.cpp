/*
 * Loads the QML root into a fresh engine, takes its first root object as the window and filters
 * that window's events, so that with a tray set a close becomes a hide.
 */
#include "host_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace korvanta::shell {

QPoint centredOrigin(const QRect& workArea, const QSize& size) {
  // On a 1920 × 1040 area at 0,0 a 1024 × 675 window lands at 448,182; max keeps a larger window
  // at the area's top left corner.
  const int x = workArea.left() + std::max(0, (workArea.width() - size.width()) / 2);
  const int y = workArea.top() + std::max(0, (workArea.height() - size.height()) / 2);
  return {x, y};
}

HostWindow::HostWindow(QObject* parent) : QObject(parent) {}

HostWindow::~HostWindow() { destroyWindow(); }

bool HostWindow::open(const std::function<void(QQmlEngine&)>& prepare, const QUrl& root) {
  engine_ = std::make_unique<QQmlApplicationEngine>();
  // The app's QML module is compiled in and found under the resource root.
  engine_->addImportPath("qrc:/");
  if (prepare) prepare(*engine_);
  engine_->load(root);
  const auto roots = engine_->rootObjects();
  // A failed load leaves no root object, and a root that is no QQuickWindow casts to null as well.
  window_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
  if (!window_) return false;

  window_->setTitle(kTitle);
  const QSize size(kWidth, kHeight);
  window_->resize(size);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    window_->setPosition(centredOrigin(screen->availableGeometry(), size));
  window_->installEventFilter(this);
  window_->show();
  return true;
}

void HostWindow::showAndRaise() {
  if (!window_) return;
  window_->showNormal();
  window_->raise();
  window_->requestActivate();
}

void HostWindow::destroyWindow() {
  if (window_) window_->removeEventFilter(this);
  window_.clear();
  // Deleting the engine deletes the window it loaded, so the filter and the pointer are dealt with
  // first.
  engine_.reset();
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close && tray_) {
    event->ignore();
    window_->hide();
    tray_->showBalloon(kTitle, kHiddenBalloon);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace korvanta::shell
