#pragma once

// How the host's VPN service is set up: where the cores and the private files are, which
// host the health check resolves, and the Xray backend's waits.

#include <filesystem>
#include <string>

#include "runner/vpn/core_files.h"
#include "runner/vpn/xray_timings.h"

namespace korvanta {

struct VpnHostSettings {
  // Folders holding the cores; an empty folder makes the core check and the start fail
  // with "not registered".
  std::filesystem::path xrayCoreFolder;
  std::filesystem::path openVpnCoreFolder;
  std::filesystem::path tunDevice = kTunDevicePath;
  // The per-user private folder: core configuration, logs, backups of changed settings.
  std::filesystem::path privateFolder;
  // A public host whose resolution proves that DNS through the tunnel works.
  std::string probeHost = "www.google.com";
  XrayTimings xrayTimings;
};

// The real set-up: both cores next to the executable, the user's private folder.
VpnHostSettings DefaultVpnHostSettings();

}  // namespace korvanta
