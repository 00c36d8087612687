/*
 * Checks that the files a core needs are in place before it is used, and returns the first problem
 * found as a failure text.
 */
#include "runner/vpn/core_check.h"

#include "runner/platform/core_texts.h"

namespace korvanta {

CoreCheckResult CheckXrayCore(FileStore& files, const std::filesystem::path& coreFolder) {
  // An empty folder is refused first, because joining it with the file name would give a relative
  // path, looked up in the current directory.
  if (coreFolder.empty()) return CoreCheckResult::failure("xray exe dir not registered");
  if (!files.exists(coreFolder / kXrayCoreFileName)) {
    return CoreCheckResult::failure(core_text::XrayMissing(std::nullopt));
  }
  return CoreCheckResult::success();
}

CoreCheckResult CheckOpenVpnCore(FileStore& files, const std::filesystem::path& coreFolder,
                                 const std::filesystem::path& tunDevice) {
  if (coreFolder.empty()) return CoreCheckResult::failure("openvpn exe dir not configured");
  const std::filesystem::path core = coreFolder / kOpenVpnCoreFileName;
  if (!files.exists(core)) {
    return CoreCheckResult::failure(core_text::OpenVpnMissing(core));
  }
  // Tested after the core, so when both are missing the core is reported.
  if (!files.exists(tunDevice)) {
    return CoreCheckResult::failure(core_text::TunDriverMissingOnCheck(tunDevice));
  }
  return CoreCheckResult::success();
}

}  // namespace korvanta
