/*
 * Sends the VPN state, the language and notifications to the host's tray over a method channel.
 * ensureInitialized comes first: before it, states and notifications are dropped, a language
 * change is only remembered, and quitApp ends the program itself.
 */
#include "app/services/tray_service.h"

#include <QCoreApplication>
#include <QDebug>

#include "app/vpn/channel_call.h"

namespace korvanta::app {

TrayService::TrayService(korvanta::BinaryMessenger& messenger, std::function<void()> exitApp)
    : channel_(messenger, kChannel), exitApp_(std::move(exitApp)) {
  if (!exitApp_) exitApp_ = [] { QCoreApplication::quit(); };
}

const char* TrayService::trayStateText(VpnStatus status) {
  switch (status) {
    case VpnStatus::connected:
      return "connected";
    case VpnStatus::connecting:
      return "connecting";
    case VpnStatus::disconnecting:
      return "disconnecting";
    // An error has no text of its own and shows as disconnected.
    default:
      return "disconnected";
  }
}

QCoro::Task<void> TrayService::ensureInitialized() {
  if (initialized_) co_return;
  // Set before the wait, so a second call during it does not send init again. It stays set when
  // init fails.
  initialized_ = true;
  korvanta::EncodableMap arguments;
  arguments.emplace("lang", korvanta::EncodableValue(std::int32_t{english_ ? 1 : 0}));
  // A named awaiter: g++ 12 destroys a temporary one in a co_await expression twice.
  MethodCallAwaiter call{channel_, "init", std::move(arguments), {}};
  const korvanta::MethodReply reply = co_await call;
  try {
    successValueOf(reply, "init", kChannel);
  } catch (const PlatformException& e) {
    qWarning().noquote() << "tray init failed:" << QString::fromUtf8(e.what());
  }
}

void TrayService::setVpnState(VpnStatus status) {
  if (!initialized_) return;
  // Every traffic sample republishes the state; the icon hears only its changes.
  const std::string text = trayStateText(status);
  // Compares texts, not statuses: connected, connected, error, disconnected sends "connected" and
  // "disconnected" once each.
  if (text == lastSentState_) return;
  lastSentState_ = text;
  channel_.invokeMethod("setVpnState", korvanta::EncodableMap{{"state", text}});
}

void TrayService::setEnglish(bool english) {
  if (english == english_) return;
  // Kept even before initialization, when init carries it as lang 1 or 0.
  english_ = english;
  if (initialized_)
    channel_.invokeMethod("setLang", korvanta::EncodableMap{{"lang", std::int32_t{english ? 1 : 0}}});
}

void TrayService::showNotification(const std::string& title, const std::string& body) {
  if (!initialized_) return;
  channel_.invokeMethod("showNotification", korvanta::EncodableMap{{"title", title}, {"body", body}});
}

QCoro::Task<void> TrayService::quitApp() {
  if (!initialized_) {
    exitApp_();
    co_return;
  }
  MethodCallAwaiter call{channel_, "quit", {}, {}};
  const korvanta::MethodReply reply = co_await call;
  // After a successful reply the exit is left to the host; otherwise the program ends itself here.
  if (!reply.isSuccess()) exitApp_();
}

}  // namespace korvanta::app
