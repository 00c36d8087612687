// Kept apart from the rest of the VPN service: only the program that runs on the real
// OS layer asks for these defaults, so unit tests never need that layer.

#include "runner/vpn/vpn_host_settings.h"

#include "runner/platform/core_folder.h"
#include "runner/platform/exe_directory.h"
#include "runner/platform/os_services.h"
#include "runner/platform/private_folder.h"
#include "runner/platform/core_texts.h"

namespace korvanta {

namespace {

constexpr const char* kSystemOpenVpnFolder = "/usr/sbin";

}  // namespace

std::filesystem::path OpenVpnCoreFolder(const std::filesystem::path& preferred) {
  FileStore& files = SystemFileStore();
  if (!preferred.empty() && files.exists(preferred / kOpenVpnCoreFileName)) return preferred;
  const std::filesystem::path system = kSystemOpenVpnFolder;
  if (files.exists(system / kOpenVpnCoreFileName)) return system;
  return preferred;
}

VpnHostSettings DefaultVpnHostSettings() {
  VpnHostSettings settings;
  settings.xrayCoreFolder = CoreFolderBeside(ExeDirectory());
  settings.openVpnCoreFolder = OpenVpnCoreFolder(settings.xrayCoreFolder);
  settings.tunDevice = DefaultTunDriver(settings.openVpnCoreFolder);
  settings.privateFolder = DefaultPrivateFolder();
  return settings;
}

}  // namespace korvanta
