#pragma once
// Asks the host once which physical adapter carries the default route, so the core's
// outbound traffic can be bound to it. The answer (or its absence) is kept for the life of
// this object and never asked again, also after a failure: the tun inbound then binds
// "auto".
#include <QCoroTask>
#include <memory>
#include <optional>
#include <string>

#include "channel/method_channel.h"

namespace korvanta::app {

class InterfaceProbe {
 public:
  // `vpnChannel` is "com.korvanta/vpn" and must outlive this object. Replies that come
  // once `owner` (when given) has gone are dropped.
  explicit InterfaceProbe(korvanta::MethodChannel& vpnChannel, std::optional<std::weak_ptr<const void>> owner = std::nullopt)
      : channel_(vpnChannel), owner_(std::move(owner)) {}

  // The trimmed adapter name, or none. A call made while the first one is still waiting
  // gets none at once.
  QCoro::Task<std::optional<std::string>> detect();

  bool probed() const { return probed_; }
  const std::optional<std::string>& cached() const { return cached_; }

 private:
  korvanta::MethodChannel& channel_;
  std::optional<std::weak_ptr<const void>> owner_;
  bool probed_ = false;
  std::optional<std::string> cached_;
};

}  // namespace korvanta::app
