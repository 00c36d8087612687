#pragma once
// The app's side of the host's tray icon on "com.korvanta/tray": it starts the icon once,
// keeps it in step with the connection status and asks the host to quit.
#include <QCoroTask>
#include <functional>
#include <memory>
#include <string>

#include "app/base/vpn/vpn_state.h"
#include "channel/binary_messenger.h"
#include "channel/method_channel.h"

namespace korvanta::app {

class TrayService {
 public:
  static constexpr const char* kChannel = "com.korvanta/tray";

  // `messenger` must outlive the service. `exitApp` ends the app without the host's help
  // (by default QCoreApplication::quit).
  explicit TrayService(korvanta::BinaryMessenger& messenger,
                       std::function<void()> exitApp = nullptr);

  bool initialized() const { return initialized_; }
  korvanta::MethodChannel& channel() { return channel_; }

  // Sends "init" once; the flag is set before sending, so a host that fails it leaves the
  // tray silent but later pushes are still sent (and fail quietly).
  QCoro::Task<void> ensureInitialized();
  // Fire and forget, and only when the tray's text changes; nothing is sent before init
  // was attempted.
  void setVpnState(VpnStatus status);
  // The menu's language: English or Chinese. Sent now when the icon is up, else with init.
  void setEnglish(bool english);
  // A desktop notification from the tray icon; fire and forget, nothing before init.
  void showNotification(const std::string& title, const std::string& body);
  // Asks the host to quit; ends the app itself when not initialised or the host fails.
  QCoro::Task<void> quitApp();

  // The tray's text for a status: connected, connecting, disconnecting, else disconnected.
  static const char* trayStateText(VpnStatus status);

 private:
  korvanta::MethodChannel channel_;
  std::function<void()> exitApp_;
  bool initialized_ = false;
  bool english_ = false;
  std::string lastSentState_;
};

}  // namespace korvanta::app
