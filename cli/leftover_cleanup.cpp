// Run as root without the helper, the CLI and the window run the VPN service themselves;
// one of them killed while connected leaves its core, device and routes recorded in the
// private folder, and the desktop proxy switched to its core. Any later command puts them
// back, unless that run is still alive.
#include <iostream>

#include "cli/commands.h"
#include "runner/net/system_proxy.h"
#include "runner/platform/os_services.h"
#include "runner/platform/privilege.h"
#include "runner/recovery/crash_safe_os.h"
#include "runner/vpn/local_vpn_host.h"
#include "runner/vpn/vpn_host.h"

namespace korvanta::cli {

void cleanUpAfterCrashedRun() {
  if (!RunsPrivileged()) return;  // only privileged runs change the machine
  const std::filesystem::path folder = PrivateFolderForUser();
  const auto log = [](const std::string& line) { std::cerr << "korvanta: " << line << "\n"; };
  const bool cleaned = CleanUpUnownedLeftovers(
      folder,
      [&folder] {
        SystemServiceSettings system;
        system.stateFolder = folder;
        return createSystemServices(system);
      },
      log);
  if (cleaned && !restoreDesktopProxyBackup()) log("could not put back the desktop proxy settings");
}

bool restoreDesktopProxyBackup() {
  const std::filesystem::path backup = PrivateFolderForUser() / VpnHost::kProxyBackupFileName;
  if (!std::filesystem::exists(backup)) return true;
  const std::unique_ptr<ProxySettings> desktop = createDesktopProxySettings();
  SystemProxy proxy(*desktop, backup);
  return proxy.RestoreLeftoverBackup();
}

}  // namespace korvanta::cli
