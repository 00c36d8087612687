#pragma once
// User settings, stored as one object under "settings".
#include <optional>
#include <string>

#include "app/base/core/app_constants.h"
#include "app/base/core/json.h"
#include "app/base/vpn/vpn_protocol.h"

namespace korvanta::app {

struct AppSettings {
  static constexpr int kMinMtu = 1280;
  static constexpr int kMaxMtu = 1440;

  std::optional<std::string> selectedServerId;
  std::string themeMode = "system";  // "light", "dark"; anything else follows the system
  std::optional<std::string> locale;
  bool startOnBoot = false;
  bool autoConnect = false;
  bool bypassLan = true;
  int mtu = kMaxMtu;  // within kMinMtu..kMaxMtu after loading
  std::string dns = "8.8.8.8,9.9.9.9";
  bool bypassChina = false;
  bool logEnabled = false;
  int logRetentionDays = 7;
  VpnProtocolFamily vpnProtocolFamily = AppConstants::kDefaultVpnProtocolFamily;
  // How nodes are measured: "real" (a request through the node; TCP where no core is
  // installed) or "tcp" (a request to the node's own port).
  std::string latencyMode = "real";
  // The page a real measurement fetches through each node; it should answer at once.
  std::string latencyTestUrl = "http://www.gstatic.com/generate_204";
  // How an Xray node connects: "tun" (every app's traffic through the tunnel device, set
  // up by the privileged service) or "proxy" (the core's local SOCKS/HTTP inbounds only,
  // run as the user, with the desktop proxy pointed at them). Anything else is "tun".
  std::string connectMode = "tun";
  // Desktop notifications when a connection comes up, ends by an error, or stops reaching
  // the internet.
  bool notifications = true;
  // The language of the window and the CLI: "system", "zh" or "en" (app_language.h);
  // anything else follows the system.
  std::string language = "system";

  // The record used when nothing usable is stored (same as a default-constructed one).
  static AppSettings defaults() { return AppSettings{}; }

  // A field left empty keeps its current value; all other fields are always copied.
  struct Changes {
    std::optional<std::string> selectedServerId;
    std::optional<std::string> themeMode;
    std::optional<bool> startOnBoot;
    std::optional<bool> autoConnect;
    std::optional<bool> bypassLan;
    std::optional<int> mtu;
    std::optional<std::string> dns;
    std::optional<bool> bypassChina;
    std::optional<VpnProtocolFamily> vpnProtocolFamily;
    std::optional<std::string> latencyMode;
    std::optional<std::string> latencyTestUrl;
    std::optional<std::string> connectMode;
    std::optional<bool> notifications;
    std::optional<std::string> language;
  };
  AppSettings copyWith(const Changes& changes) const;

  // All seventeen keys in field order; absent strings as null, the family as its id.
  Json toMap() const;
  // Absent (or null) keys take their defaults; a present value of the wrong type throws
  // (std::invalid_argument, std::out_of_range). mtu is clamped into kMinMtu..kMaxMtu.
  static AppSettings fromMap(const Json& map);

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

}  // namespace korvanta::app
