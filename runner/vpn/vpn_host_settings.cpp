// Kept apart from the rest of the VPN service: only the program that runs on the real
// OS layer asks for these defaults, so unit tests never need that layer.

#include "runner/vpn/vpn_host_settings.h"

#include "runner/platform/exe_directory.h"
#include "runner/platform/private_folder.h"

namespace korvanta {

VpnHostSettings DefaultVpnHostSettings() {
  VpnHostSettings settings;
  settings.xrayCoreFolder = ExeDirectory();
  settings.openVpnCoreFolder = ExeDirectory();
  settings.privateFolder = DefaultPrivateFolder();
  return settings;
}

}  // namespace korvanta
