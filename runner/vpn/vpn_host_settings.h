#pragma once

// How the host's VPN service is set up: where the cores and the private files are, which
// host the Xray health check resolves, which address the OpenVPN ping check asks, and
// both backends' waits.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "runner/platform/core_texts.h"
#include "runner/vpn/openvpn_timings.h"
#include "runner/vpn/xray_timings.h"

namespace korvanta {

struct VpnHostSettings {
  // Folders holding the cores; an empty folder makes the core check and the start fail
  // with "not registered".
  std::filesystem::path xrayCoreFolder;
  std::filesystem::path openVpnCoreFolder;
  std::filesystem::path tunDevice = DefaultTunDriver({});
  // The per-user private folder: core configuration, logs, backups of changed settings.
  std::filesystem::path privateFolder;
  // A public host whose resolution proves that DNS through the tunnel works.
  std::string probeHost = "www.google.com";
  // An address (IPv4 or IPv6) whose echo replies prove that the OpenVPN tunnel carries
  // traffic.
  std::string pingTarget = "1.1.1.1";
  XrayTimings xrayTimings;
  OpenVpnTimings openVpnTimings;
  // False in the privileged helper: the system proxy belongs to the desktop session of
  // the user who connects, and is switched in that user's own process.
  bool servesSystemProxy = true;
  // Set in the privileged helper: the only tunnel device an Xray start may name. The
  // service configures whatever device a request names, so a caller must not be able to
  // aim it at another one. Empty: any.
  std::string ownDeviceName;
  // Which starts this service runs: tunnel starts (the privileged helper, or a process
  // running as root), or the proxy-only starts a user's own process runs for itself,
  // with no device and nothing that needs root.
  enum class Starts { tunnel, proxyOnly };
  Starts starts = Starts::tunnel;
  // Whether the core's local port accepts connections (XrayServiceSettings); empty: a
  // real connection attempt.
  std::function<bool(std::uint16_t port)> localPortAccepts;
};

// Where OpenVPN is looked for: `preferred` when it holds "openvpn", else the system's
// own OpenVPN (/usr/sbin/openvpn, Debian's package) when that is installed, else
// `preferred` (so the missing-core message names it). Looked for on this machine's disk,
// for the programs that set up the real service.
std::filesystem::path OpenVpnCoreFolder(const std::filesystem::path& preferred);

// The real set-up: both cores next to the executable (OpenVPN falling back to the
// system's), the user's private folder.
VpnHostSettings DefaultVpnHostSettings();

}  // namespace korvanta
