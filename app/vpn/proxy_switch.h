#pragma once
// Points the desktop's proxy setting at the core's local inbounds ("socks-in" 10808,
// "http-in" 10809) after an Xray connect, and puts the user's own setting back on
// disconnect. Whoever answers the VPN channel's proxy methods does the switching and
// keeps the backup: the user's own process, also when the helper runs the VPN.
#include <QCoroTask>
#include <memory>
#include <optional>

#include "channel/method_channel.h"

namespace korvanta::app {

// How a switch of the desktop proxy went.
enum class ProxySwitch { switched, failed, unsupportedDesktop };

class ProxySwitcher {
 public:
  // The error code of a desktop whose proxy settings the host cannot change.
  static constexpr const char* kUnsupportedDesktopCode = "UNSUPPORTED_DESKTOP";

  static constexpr const char* kLocalHost = "127.0.0.1";
  static constexpr int kSocksPort = 10808;
  static constexpr int kHttpPort = 10809;

  // `vpnChannel` is "com.korvanta/vpn" and must outlive this object. Replies that come
  // once `owner` (when given) has gone are dropped.
  explicit ProxySwitcher(korvanta::MethodChannel& vpnChannel, std::optional<std::weak_ptr<const void>> owner = std::nullopt)
      : channel_(vpnChannel), owner_(std::move(owner)) {}

  // The host's answer: unsupportedDesktop for its UNSUPPORTED_DESKTOP error, failed for a
  // false or any other reply.
  QCoro::Task<ProxySwitch> enable();
  QCoro::Task<bool> disable();

 private:
  korvanta::MethodChannel& channel_;
  std::optional<std::weak_ptr<const void>> owner_;
};

}  // namespace korvanta::app
