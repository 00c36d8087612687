// The real OS layer on Linux, assembled in one place.

#include <memory>

#include "runner/platform/linux/echo_check.h"
#include "runner/platform/linux/linux_network_config.h"
#include "runner/platform/linux/name_resolver.h"
#include "runner/platform/linux/process_launcher.h"
#include "runner/platform/linux/proxy_settings.h"
#include "runner/platform/linux/tun_devices.h"
#include "runner/platform/os_services.h"

namespace korvanta {

namespace {

// Holds one implementation of each service except the file store, which files() takes from
// SystemFileStore(). The accessors return references into this object, so a caller must drop them
// before the bundle is destroyed.
class LinuxOsServices final : public OsServices {
 public:
  // The network layer gets the whole settings, the resolver just resolvConfPath, so lookups read
  // the same file that the network layer may switch.
  explicit LinuxOsServices(const SystemServiceSettings& settings)
      : network_(createLinuxNetworkConfig(settings)), resolver_(settings.resolvConfPath) {}

  ProcessLauncher& processes() override { return processes_; }
  NetworkConfig& network() override { return *network_; }
  ProxySettings& proxy() override { return proxy_; }
  NameResolver& resolver() override { return resolver_; }
  TunDevices& tunDevices() override { return tunDevices_; }
  EchoCheck& echo() override { return echo_; }
  FileStore& files() override { return SystemFileStore(); }

 private:
  LinuxProcessLauncher processes_;
  std::unique_ptr<NetworkConfig> network_;
  LinuxProxySettings proxy_;
  CaresNameResolver resolver_;
  LinuxTunDevices tunDevices_;
  LinuxEchoCheck echo_;
};

}  // namespace

std::unique_ptr<OsServices> createSystemServices(const SystemServiceSettings& settings) {
  return std::make_unique<LinuxOsServices>(settings);
}

// A fresh object on each call, owned by the caller and sharing no member with a bundle.
std::unique_ptr<ProxySettings> createDesktopProxySettings() {
  return std::make_unique<LinuxProxySettings>();
}

// Builds a second resolver instead of lending the bundle's resolver_, whose lifetime ends with the
// bundle.
std::unique_ptr<NameResolver> createSystemNameResolver(const std::filesystem::path& resolvConfPath) {
  return std::make_unique<CaresNameResolver>(resolvConfPath);
}

}  // namespace korvanta
