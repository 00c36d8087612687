/*
 * Waits for the window's first swapped frame, then builds the tray event router and starts two
 * independent coroutines: one binds the router after the tray is initialised, the other runs the
 * delayed auto-connect. Both hold the binding through a QPointer, since it may be destroyed while
 * they are suspended.
 */
#include "tray_binding.h"

#include <QCoroTask>
#include <QTimer>

#include "app/composition/provider_container.h"
#include "app/services/connect_orchestrator.h"
#include "app/services/tray_service.h"
#include "app_context.h"

namespace korvanta::app {

namespace {

// Free functions rather than capturing lambdas: the coroutine frame keeps its parameters.
QCoro::Task<void> initialiseTray(QPointer<TrayBinding> binding, TrayService* tray,
                                 std::function<void()> bind) {
  co_await tray->ensureInitialized();
  // The callback holds a raw pointer to the router that the binding owns, so a live binding is
  // what keeps that pointer valid.
  if (binding) bind();
}

QCoro::Task<void> autoConnect(QPointer<TrayBinding> binding, ConnectOrchestrator* orchestrator) {
  const bool connected = co_await orchestrator->autoConnectAtStartup();
  if (binding) emit binding->autoConnectFinished(connected);
}

}  // namespace

TrayBinding::TrayBinding(QQuickWindow& window, AppContext& context, QObject* parent)
    : QObject(parent), window_(&window), context_(context) {
  // frameSwapped can be emitted on the render thread; the queued connection moves the handler to
  // this object's thread.
  firstFrame_ = connect(&window, &QQuickWindow::frameSwapped, this, &TrayBinding::onFirstFrame,
                        Qt::QueuedConnection);
}

TrayBinding::~TrayBinding() = default;

void TrayBinding::onFirstFrame() {
  // Several frames may already be queued by the time the first one arrives.
  if (started_) return;
  started_ = true;
  disconnect(firstFrame_);
  ProviderContainer& container = context_.container();
  TrayWindowContext windowContext;
  QPointer<QQuickWindow> window = window_;
  windowContext.mounted = [window] { return !window.isNull(); };
  AppContext* context = &context_;
  windowContext.openRoute = [context](const std::string& route, bool push) {
    context->openRoute(QString::fromStdString(route), push);
  };
  // Created before initialisation is awaited, so bound() is already true while the tray is still
  // starting.
  router_ = std::make_unique<TrayEventRouter>(container.trayService(),
                                              container.connectOrchestrator(), windowContext);
  TrayEventRouter* router = router_.get();
  initialiseTray(QPointer<TrayBinding>(this), &container.trayService(), [router] { router->bind(); });

  QPointer<TrayBinding> self(this);
  QTimer::singleShot(kAutoConnectDelay, this, [self, &container] {
    // If the window went away during the delay, no auto-connect starts and autoConnectFinished()
    // is not emitted.
    if (self && self->window_) autoConnect(self, &container.connectOrchestrator());
  });
}

}  // namespace korvanta::app
