#pragma once
// Answers the tray menu's requests from the host on "com.korvanta/tray": show the window,
// connect, disconnect, quit. Each request is answered with an empty reply at once; the
// action runs afterwards on the event loop.
#include <functional>
#include <memory>
#include <string>

#include "app/services/connect_orchestrator.h"
#include "app/services/tray_service.h"

namespace korvanta::app {

// The window's side: whether its content is still mounted and how to open a screen.
struct TrayWindowContext {
  std::function<bool()> mounted;
  std::function<void(const std::string& route, bool push)> openRoute;
};

class TrayEventRouter {
 public:
  // All three must outlive the router; unbind (or destruction) removes the handler.
  TrayEventRouter(TrayService& tray, ConnectOrchestrator& orchestrator, TrayWindowContext window);
  ~TrayEventRouter();

  TrayEventRouter(const TrayEventRouter&) = delete;
  TrayEventRouter& operator=(const TrayEventRouter&) = delete;

  // Installs the handler, replacing any earlier one.
  void bind();
  void unbind();

 private:
  void handle(const std::string& method);
  void apply(const ConnectOutcome& outcome);

  TrayService& tray_;
  ConnectOrchestrator& orchestrator_;
  TrayWindowContext window_;
  // Lets a request that outlives the router see that it is gone.
  std::shared_ptr<TrayEventRouter*> alive_;
};

}  // namespace korvanta::app
