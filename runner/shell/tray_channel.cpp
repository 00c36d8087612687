/*
 * Translates method calls from the app into operations on the tray icon, and menu choices back
 * into calls to the app. handle() dispatches by method name; init() must have built the icon
 * before the state, language or notification calls are accepted. The channel owns the icon while
 * the main window holds a plain pointer to it, so the paths that destroy the icon clear that
 * pointer first.
 */
#include "tray_channel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSystemTrayIcon>

#include "channel/channel_args.h"
#include "channel/method_call.h"

namespace korvanta::shell {

TrayChannel::TrayChannel(BinaryMessenger& messenger, TrayChannelOptions options)
    : channel_(messenger, kName), options_(std::move(options)) {
  // Both hooks are filled in when the caller leaves them empty, so later code calls them without a
  // check; `window` has no default and is tested at each use.
  if (!options_.trayAvailable) options_.trayAvailable = [] {
    return QSystemTrayIcon::isSystemTrayAvailable();
  };
  if (!options_.quit) options_.quit = [] {
    // Posted rather than called directly, so quit() can still send its reply before the event loop
    // ends.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                              Qt::QueuedConnection);
  };
  channel_.setMethodCallHandler(
      [this](const MethodCall& call, MethodResult result) { handle(call, result); });
}

TrayChannel::~TrayChannel() {
  channel_.setMethodCallHandler(nullptr);
  // tray_ is destroyed only after this body, so the window lets go of its pointer while the icon
  // still exists.
  if (auto* window = options_.window ? options_.window() : nullptr) window->setTray(nullptr);
}

void TrayChannel::handle(const MethodCall& call, const MethodResult& result) {
  const std::string& method = call.method;
  if (method == "init") return init(call.arguments, result);
  if (method == "setVpnState" || method == "showNotification" || method == "setLang") {
    // One check covers the three methods that dereference tray_, which is null before init() and
    // again after quit().
    if (!tray_) return result.error("NOT_READY", "tray not initialized");
    if (method == "setVpnState") {
      tray_->setVpnState(trayStateFromText(readStringArgument(call.arguments, "state")));
    } else if (method == "setLang") {
      // The app's language switched: the menu and tooltip follow at once.
      tray_->setTexts(TrayTexts::forLang(readIntArgument(call.arguments, "lang", 0)));
    } else {
      tray_->showBalloon(QString::fromStdString(readStringArgument(call.arguments, "title")),
                         QString::fromStdString(readStringArgument(call.arguments, "body")));
    }
    return result.success(EncodableValue(std::string("ok")));
  }
  if (method == "quit") return quit(result);
  result.notImplemented();
}

void TrayChannel::init(const EncodableValue& arguments, const MethodResult& result) {
  // A repeated init keeps the existing icon and ignores its arguments; a new language goes through
  // "setLang".
  if (tray_) return result.success(EncodableValue(std::string("already-initialized")));
  TrayHostWindow* window = options_.window ? options_.window() : nullptr;
  if (!window) return result.error("NOSTARTUP", "main window not ready");
  // Without a notification area there is nothing to hide to: the window keeps closing
  // normally.
  if (!options_.trayAvailable()) return result.error("NOSTARTUP", "system tray not available");

  TrayActions actions;
  // The window is looked up at each click instead of being captured, since it may be gone by then.
  // Capturing `this` works because the channel owns the icon that holds these actions.
  actions.show = [this] {
    if (auto* w = options_.window ? options_.window() : nullptr) w->showAndRaise();
  };
  actions.quit = [this] { notifyApp("onQuitRequested"); };
  actions.connect = [this] { notifyApp("onConnectRequested"); };
  actions.disconnect = [this] { notifyApp("onDisconnectRequested"); };
  tray_ = std::make_unique<TrayIcon>(TrayTexts::forLang(readIntArgument(arguments, "lang", 0)),
                                     std::move(actions), options_.icon);
  window->setTray(tray_.get());
  result.success(EncodableValue(std::string("ok")));
}

void TrayChannel::quit(const MethodResult& result) {
  // Without an icon this step is skipped, so quit also works before init() or after it failed.
  if (tray_) {
    tray_->remove();
    if (auto* window = options_.window ? options_.window() : nullptr) window->setTray(nullptr);
    tray_.reset();
  }
  if (auto* window = options_.window ? options_.window() : nullptr) window->destroyWindow();
  options_.quit();
  result.success(EncodableValue(std::string("ok")));
}

void TrayChannel::notifyApp(const char* method) { channel_.invokeMethod(method); }

}  // namespace korvanta::shell
