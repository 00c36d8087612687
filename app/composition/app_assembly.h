#pragma once
// The product put together in one place, for the window, the command-line tool and the
// test harnesses: the channel pair between the app and the host (both ends on this
// thread's event loop, as the window thread would run them), what serves the host end,
// and the app's start-up over the app's end.
#include <QCoroTask>
#include <functional>
#include <memory>

#include "app/composition/app_startup.h"
#include "app/composition/provider_container.h"
#include "channel/in_process_messenger.h"
#include "channel/task_runner.h"
#include "runner/helper/vpn_service_link.h"

namespace korvanta::app {

struct AppAssemblyOptions {
  // Who serves the VPN channels:
  //   link    the privileged helper when its socket answers, else (as root) the host in
  //           this process, else nobody and every VPN call fails saying why;
  //   custom  what `customHost` registers on the host end (the test harnesses' hosts);
  //   none    nobody: calls to the host go unanswered and fail quietly.
  enum class Service { link, custom, none };
  Service service = Service::link;
  korvanta::VpnServiceLinkOptions link;
  // Registers its channels on `hostEnd`, served on `hostRunner`; what it returns lives
  // until the assembly ends, after the app.
  std::function<std::shared_ptr<void>(korvanta::BinaryMessenger& hostEnd,
                                      std::shared_ptr<korvanta::TaskRunner> hostRunner)>
      customHost;
  AppStartupOptions startup;
};

class AppAssembly {
 public:
  // Serves the host end at once (so the window's tray and the link's checks work before
  // the app starts). Throws std::runtime_error when the VPN link cannot be set up.
  explicit AppAssembly(AppAssemblyOptions options);
  // The app first (it may still talk to the host), then the service, which stops and puts
  // back what it changed; the store is flushed last.
  ~AppAssembly();
  AppAssembly(const AppAssembly&) = delete;
  AppAssembly& operator=(const AppAssembly&) = delete;

  // Null unless the service is the link.
  korvanta::VpnServiceLink* serviceLink() { return link_.get(); }
  // Where channels served in this process register (the window's tray).
  korvanta::BinaryMessenger& hostEnd() { return *ends_.host; }
  // The app's messenger for every channel.
  korvanta::BinaryMessenger& appChannels();

  // What start() will use; change it before calling start().
  AppStartupOptions& startupOptions() { return options_.startup; }
  // Opens the store and starts the app over appChannels(). Throws when the store cannot
  // be opened.
  QCoro::Task<void> start();
  // Ends the app and flushes its store, leaving the service running; safe when not started.
  void stopApp();
  bool started() const { return container_ != nullptr; }
  ProviderContainer& container() { return *container_; }

 private:
  AppAssemblyOptions options_;
  std::shared_ptr<korvanta::TaskRunner> appRunner_;
  std::shared_ptr<korvanta::TaskRunner> hostRunner_;
  korvanta::InProcessMessenger::Pair ends_;
  std::unique_ptr<korvanta::VpnServiceLink> link_;
  std::shared_ptr<void> customHost_;
  std::unique_ptr<ProviderContainer> container_;
};

}  // namespace korvanta::app
