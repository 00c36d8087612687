#pragma once
// The host's end of "com.korvanta/tray": "init" creates the tray icon for the main window,
// "setVpnState" and "showNotification" drive it, "quit" ends the program; the icon's menu
// asks the app module to connect, disconnect or quit.
#include <QIcon>
#include <functional>
#include <memory>

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "tray_icon.h"

namespace korvanta::shell {

// What the tray needs from the main window.
class TrayHostWindow {
 public:
  virtual ~TrayHostWindow() = default;
  virtual void setTray(TrayIcon* tray) = 0;
  virtual void showAndRaise() = 0;
  // Destroys the window; the program then ends.
  virtual void destroyWindow() = 0;
};

struct TrayChannelOptions {
  // The main window, or null before it exists.
  std::function<TrayHostWindow*()> window;
  // Whether the desktop shows tray icons (QSystemTrayIcon::isSystemTrayAvailable).
  std::function<bool()> trayAvailable;
  QIcon icon;
  // Ends the event loop (by default QCoreApplication::exit(0), posted).
  std::function<void()> quit;
};

class TrayChannel {
 public:
  static constexpr const char* kName = "com.korvanta/tray";

  // `messenger` is the host's end and must outlive the channel.
  TrayChannel(BinaryMessenger& messenger, TrayChannelOptions options);
  ~TrayChannel();

  TrayIcon* tray() const { return tray_.get(); }

 private:
  void handle(const MethodCall& call, const MethodResult& result);
  void init(const EncodableValue& arguments, const MethodResult& result);
  void quit(const MethodResult& result);
  void notifyApp(const char* method);

  MethodChannel channel_;
  TrayChannelOptions options_;
  std::unique_ptr<TrayIcon> tray_;
};

}  // namespace korvanta::shell
