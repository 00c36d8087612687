// The real OS layer on Windows, assembled in one place.
#include <memory>

#include "runner/platform/os_services.h"
#include "runner/platform/windows/echo_check.h"
#include "runner/platform/windows/name_resolver.h"
#include "runner/platform/windows/process_launcher.h"
#include "runner/platform/windows/proxy_settings.h"
#include "runner/platform/windows/windows_network_config.h"
#include "runner/platform/windows/wintun_tun_devices.h"

namespace korvanta {

namespace {

// Holds one Windows implementation for each service it owns and hands out references to them, so a
// reference must not outlive this object. files() is the exception: it passes on what
// SystemFileStore() returns and has no member behind it.
class WindowsOsServices final : public OsServices {
 public:
  // Only the TUN devices take a setting, the tunDriver path; the other members are default
  // constructed.
  explicit WindowsOsServices(const SystemServiceSettings& settings) : tunDevices_(settings.tunDriver) {}

  ProcessLauncher& processes() override { return processes_; }
  NetworkConfig& network() override { return network_; }
  ProxySettings& proxy() override { return proxy_; }
  NameResolver& resolver() override { return resolver_; }
  TunDevices& tunDevices() override { return tunDevices_; }
  EchoCheck& echo() override { return echo_; }
  FileStore& files() override { return SystemFileStore(); }

 private:
  WindowsProcessLauncher processes_;
  WindowsNetworkConfig network_;
  WindowsProxySettings proxy_;
  WindowsNameResolver resolver_;
  WintunTunDevices tunDevices_;
  WindowsEchoCheck echo_;
};

}  // namespace

// The settings are read during construction only, to set up the TUN member.
std::unique_ptr<OsServices> createSystemServices(const SystemServiceSettings& settings) {
  return std::make_unique<WindowsOsServices>(settings);
}

// Gives a caller the proxy switch alone, without building the network, process and TUN services
// that WindowsOsServices carries.
std::unique_ptr<ProxySettings> createDesktopProxySettings() {
  return std::make_unique<WindowsProxySettings>();
}

// Windows resolves through its own configured servers; there is no resolver file.
std::unique_ptr<NameResolver> createSystemNameResolver(const std::filesystem::path&) {
  return std::make_unique<WindowsNameResolver>();
}

}  // namespace korvanta
