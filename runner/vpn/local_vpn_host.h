#pragma once
// The VPN service running in the same process as the app module, on this machine's real
// OS layer: what the window and `korvanta-cli connect` both run. The private folder and
// the cores' folder follow KORVANTA_HOME and KORVANTA_CORE_DIR when they are set.

#include <filesystem>
#include <memory>
#include <string>

#include "channel/binary_messenger.h"
#include "channel/task_runner.h"
#include "runner/vpn/vpn_host.h"

namespace korvanta {

struct OsServices;
class CrashSafeOs;

struct LocalVpnHostOptions {
  // Empty: as CoreFolderForUser() finds it.
  std::filesystem::path coreDir;
  // Empty: PrivateFolderForUser().
  std::filesystem::path privateFolder;
  std::string probeHost = "www.google.com";
  // Switched to the tunnel's DNS when systemd-resolved is not running.
  std::filesystem::path resolvConf = "/etc/resolv.conf";
  // Runs only the proxy-only starts of this user's own process (no device, nothing that
  // needs root) and leaves the system proxy to the caller's own service.
  bool proxyOnly = false;
};

// $KORVANTA_HOME/run when KORVANTA_HOME is set, else DefaultPrivateFolder().
std::filesystem::path PrivateFolderForUser();

// The cores' folder: `preferred` when given, else KORVANTA_CORE_DIR, else the
// executable's folder (<prefix>/lib/korvanta for an installed program).
std::filesystem::path CoreFolderForUser(const std::filesystem::path& preferred = {});

class LocalVpnHost {
 public:
  // Creates the private folder and cleans up after a run there that ended without doing
  // so; throws std::runtime_error when the folder cannot be used or another process runs
  // the service on it.
  LocalVpnHost(std::shared_ptr<TaskRunner> windowThread, LocalVpnHostOptions options);
  // Stops both backends and puts back what they changed.
  ~LocalVpnHost();

  void RegisterVpnChannels(BinaryMessenger& messenger) { host_->RegisterVpnChannels(messenger); }
  VpnHost& host() { return *host_; }
  const VpnHostSettings& settings() const { return settings_; }

 private:
  VpnHostSettings settings_;
  std::unique_ptr<OsServices> os_;
  std::unique_ptr<CrashSafeOs> crashSafe_;
  std::unique_ptr<VpnHost> host_;
};

}  // namespace korvanta
