/*
 * Settles the folders and options into one settings object, then stacks three layers on it: the OS
 * services, the crash-safe layer over them, and the VPN host that works through that layer. Each
 * layer is built from the one before it, so the constructor's order matters and the destructor
 * runs it backwards. A failure on the way leaves as an exception, so a constructed object has its
 * host.
 */
#include "runner/vpn/local_vpn_host.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "runner/platform/core_folder.h"
#include "runner/platform/exe_directory.h"
#include "runner/platform/os_services.h"
#include "runner/platform/private_folder.h"
#include "runner/recovery/crash_safe_os.h"

namespace korvanta {

namespace {

// An unset variable and one set to nothing both give an empty path, so the caller has a single
// test for "not given".
std::filesystem::path environmentPath(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path PrivateFolderForUser() { return DefaultPrivateFolder(); }

std::filesystem::path CoreFolderForUser(const std::filesystem::path& preferred) {
  if (!preferred.empty()) return preferred;
  if (std::filesystem::path fromEnvironment = environmentPath("KORVANTA_CORE_DIR"); !fromEnvironment.empty())
    return fromEnvironment;
  return CoreFolderBeside(ExeDirectory());
}

LocalVpnHost::LocalVpnHost(std::shared_ptr<TaskRunner> windowThread, LocalVpnHostOptions options)
    : settings_(DefaultVpnHostSettings()) {
  settings_.privateFolder =
      options.privateFolder.empty() ? PrivateFolderForUser() : options.privateFolder;
  const std::filesystem::path coreDir = CoreFolderForUser(options.coreDir);
  settings_.xrayCoreFolder = coreDir;
  settings_.openVpnCoreFolder = OpenVpnCoreFolder(coreDir);
  settings_.tunDevice = DefaultTunDriver(settings_.openVpnCoreFolder);
  settings_.probeHost = options.probeHost;
  if (options.proxyOnly) {
    settings_.starts = VpnHostSettings::Starts::proxyOnly;
    settings_.servesSystemProxy = false;
  }
  // Comes before the layers below because both are handed this folder.
  const SysStatus folder = SystemFileStore().ensurePrivateFolder(settings_.privateFolder);
  if (!folder.ok()) throw std::runtime_error("private folder: " + folder.message);

  SystemServiceSettings system;
  system.stateFolder = settings_.privateFolder;
  system.resolvConfPath = options.resolvConf;
  system.tunDriver = settings_.tunDevice;
  os_ = createSystemServices(system);
  // Throws when another window or korvanta-cli runs the service on the same folder.
  crashSafe_ = std::make_unique<CrashSafeOs>(*os_, settings_.privateFolder, [](const std::string& line) {
    std::clog << "[korvanta] " << line << std::endl;
  });
  host_ = std::make_unique<VpnHost>(crashSafe_->os(), std::move(windowThread), settings_);
}

LocalVpnHost::~LocalVpnHost() {
  // The host goes first because it works through services of the crash-safe layer, which in turn
  // was built on *os_.
  host_.reset();
  crashSafe_.reset();
  os_.reset();
}

}  // namespace korvanta
