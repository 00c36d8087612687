/*
 * Maps the tray channel's method names to the window callbacks, the orchestrator and the tray
 * service. The installed handler passes each name to handle; a connect or disconnect runs as a
 * coroutine whose outcome comes back to apply. Both hold weak pointers to a shared cell that the
 * destructor sets to null.
 */
#include "app/services/tray_event_router.h"

#include <QCoroTask>

namespace korvanta::app {
namespace {

// An unset callback counts as not mounted, so no screen is opened.
bool mountedOf(const TrayWindowContext& window) { return window.mounted && window.mounted(); }

}  // namespace

TrayEventRouter::TrayEventRouter(TrayService& tray, ConnectOrchestrator& orchestrator,
                                 TrayWindowContext window)
    : tray_(tray),
      orchestrator_(orchestrator),
      window_(std::move(window)),
      alive_(std::make_shared<TrayEventRouter*>(this)) {}

TrayEventRouter::~TrayEventRouter() {
  *alive_ = nullptr;
  unbind();
}

void TrayEventRouter::bind() {
  std::weak_ptr<TrayEventRouter*> alive = alive_;
  tray_.channel().setMethodCallHandler(
      [alive](const korvanta::MethodCall& call, korvanta::MethodResult result) {
        // A name that handle does not know gets this reply too and is then ignored.
        result.success();
        const auto router = alive.lock();
        if (router && *router) (*router)->handle(call.method);
      });
}

void TrayEventRouter::unbind() { tray_.channel().setMethodCallHandler(nullptr); }

// Uses only the route and how to open it; a notice is not shown from here.
void TrayEventRouter::apply(const ConnectOutcome& outcome) {
  if (outcome.route && mountedOf(window_) && window_.openRoute)
    window_.openRoute(*outcome.route, outcome.pushRoute);
}

void TrayEventRouter::handle(const std::string& method) {
  if (method == "onShowRequested") {
    if (mountedOf(window_) && window_.openRoute) window_.openRoute("/", false);
  } else if (method == "onConnectRequested" || method == "onDisconnectRequested") {
    const bool wantConnect = method == "onConnectRequested";
    // Not awaited: a QCoro task runs on when its handle is dropped.
    [](std::weak_ptr<TrayEventRouter*> alive, bool wantConnect) -> QCoro::Task<void> {
      // The values come as parameters because those are copied into the coroutine's frame;
      // captures would die with the temporary lambda.
      const auto router = alive.lock();
      if (!router || !*router) co_return;
      ConnectOrchestrator& orchestrator = (*router)->orchestrator_;
      const ConnectOutcome outcome = co_await orchestrator.toggleFromTray(wantConnect);
      // The lock keeps the cell alive, not the router, so the pointer is tested again after the
      // wait.
      if (*router) (*router)->apply(outcome);
    }(std::weak_ptr<TrayEventRouter*>(alive_), wantConnect);
  } else if (method == "onQuitRequested") {
    tray_.quitApp();  // not awaited, as above
  }
}

}  // namespace korvanta::app
