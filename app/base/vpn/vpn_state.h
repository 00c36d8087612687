#pragma once
// The connection state that screens, the tray and the connect orchestration read, and the
// traffic samples published beside it. Values are immutable: a change is a copy.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/core/date_time.h"

namespace korvanta::app {

// In this order; the host's status strings are exactly these names. `paused` is accepted
// from the host but the app never produces it.
enum class VpnStatus { disconnected, connecting, connected, disconnecting, paused, error };

std::string_view name(VpnStatus status);
// The status of that name; disconnected for anything else.
VpnStatus vpnStatusFromName(std::string_view text);

struct VpnTraffic {
  std::int64_t bytesIn = 0;
  std::int64_t bytesOut = 0;
  std::int64_t bytesInPerSec = 0;
  std::int64_t bytesOutPerSec = 0;
  std::chrono::milliseconds connectedTime{0};

  friend bool operator==(const VpnTraffic&, const VpnTraffic&) = default;
};

class VpnState {
 public:
  // Every field left out keeps its value. Only errorMessage can go back to none, through
  // clearError, which wins over a given errorMessage.
  struct Changes {
    std::optional<VpnStatus> status;
    std::optional<std::chrono::milliseconds> connectedTime;
    std::optional<std::int64_t> bytesIn;
    std::optional<std::int64_t> bytesOut;
    std::optional<std::int64_t> bytesInPerSec;
    std::optional<std::int64_t> bytesOutPerSec;
    std::optional<std::string> errorMessage;
    std::optional<std::string> serverId;
    std::optional<std::string> serverName;
    std::optional<DateTime> connectedSince;
    std::optional<bool> tunnelVerified;
    std::optional<bool> proxyOnly;
    bool clearError = false;
  };

  VpnState() = default;

  VpnState copyWith(const Changes& changes) const;

  // Connected, and the reachability probe has confirmed the tunnel.
  bool isFullyOnline() const { return status_ == VpnStatus::connected && tunnelVerified_ == true; }

  VpnStatus status() const { return status_; }
  std::chrono::milliseconds connectedTime() const { return connectedTime_; }
  std::int64_t bytesIn() const { return bytesIn_; }
  std::int64_t bytesOut() const { return bytesOut_; }
  std::int64_t bytesInPerSec() const { return bytesInPerSec_; }
  std::int64_t bytesOutPerSec() const { return bytesOutPerSec_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  const std::optional<std::string>& serverId() const { return serverId_; }
  const std::optional<std::string>& serverName() const { return serverName_; }
  const std::optional<DateTime>& connectedSince() const { return connectedSince_; }
  const std::optional<bool>& tunnelVerified() const { return tunnelVerified_; }
  // The connection serves the core's local proxy only, with no tunnel device.
  bool proxyOnly() const { return proxyOnly_; }

  friend bool operator==(const VpnState&, const VpnState&) = default;

 private:
  VpnStatus status_ = VpnStatus::disconnected;
  std::chrono::milliseconds connectedTime_{0};
  std::int64_t bytesIn_ = 0;
  std::int64_t bytesOut_ = 0;
  std::int64_t bytesInPerSec_ = 0;
  std::int64_t bytesOutPerSec_ = 0;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> serverId_;
  std::optional<std::string> serverName_;
  std::optional<DateTime> connectedSince_;
  std::optional<bool> tunnelVerified_;
  bool proxyOnly_ = false;
};

}  // namespace korvanta::app
