#include "runner/vpn/core_check.h"

#include "runner/vpn/core_files.h"

namespace korvanta {

CoreCheckResult CheckXrayCore(FileStore& files, const std::filesystem::path& coreFolder) {
  if (coreFolder.empty()) return CoreCheckResult::failure("xray exe dir not registered");
  if (!files.exists(coreFolder / kXrayCoreFileName)) {
    return CoreCheckResult::failure("xray not found next to the app — run scripts/fetch_xray.sh");
  }
  return CoreCheckResult::success();
}

CoreCheckResult CheckOpenVpnCore(FileStore& files, const std::filesystem::path& coreFolder,
                                 const std::filesystem::path& tunDevice) {
  if (coreFolder.empty()) return CoreCheckResult::failure("openvpn exe dir not configured");
  const std::filesystem::path core = coreFolder / kOpenVpnCoreFileName;
  if (!files.exists(core)) {
    return CoreCheckResult::failure("openvpn not found next to the app (" + core.string() +
                                    ") — run scripts/fetch_openvpn.sh and rebuild");
  }
  if (!files.exists(tunDevice)) {
    return CoreCheckResult::failure(
        "/dev/net/tun not found (" + tunDevice.string() +
        ") — /dev/net/tun IS the virtual network driver; OpenVPN cannot create an adapter "
        "without it");
  }
  return CoreCheckResult::success();
}

}  // namespace korvanta
