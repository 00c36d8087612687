#include "runner/vpn/core_check.h"

#include <system_error>

#include "runner/vpn/core_files.h"

namespace korvanta {

bool FilePresent(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

CoreCheckResult CheckXrayCore(const std::filesystem::path& coreFolder) {
  if (coreFolder.empty()) return CoreCheckResult::failure("xray exe dir not registered");
  if (!FilePresent(coreFolder / kXrayCoreFileName)) {
    return CoreCheckResult::failure("xray not found next to the app — run scripts/fetch_xray.sh");
  }
  return CoreCheckResult::success();
}

CoreCheckResult CheckOpenVpnCore(const std::filesystem::path& coreFolder,
                                 const std::filesystem::path& tunDevice) {
  if (coreFolder.empty()) return CoreCheckResult::failure("openvpn exe dir not configured");
  const std::filesystem::path core = coreFolder / kOpenVpnCoreFileName;
  if (!FilePresent(core)) {
    return CoreCheckResult::failure("openvpn not found next to the app (" + core.string() +
                                    ") — run scripts/fetch_openvpn.sh and rebuild");
  }
  if (!FilePresent(tunDevice)) {
    return CoreCheckResult::failure(
        "/dev/net/tun not found (" + tunDevice.string() +
        ") — /dev/net/tun IS the virtual network driver; OpenVPN cannot create an adapter "
        "without it");
  }
  return CoreCheckResult::success();
}

}  // namespace korvanta
