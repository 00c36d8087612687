#pragma once

// Everything the host asks of the operating system, bundled so the VPN service can be
// built on the real layer or on the in-memory fake. The real layer is chosen in one
// place, createSystemServices().

#include <filesystem>
#include <memory>
#include <string>

#include "runner/platform/echo_check.h"
#include "runner/platform/file_store.h"
#include "runner/platform/name_resolver.h"
#include "runner/platform/network_config.h"
#include "runner/platform/process.h"
#include "runner/platform/proxy_settings.h"
#include "runner/platform/tun_devices.h"

namespace korvanta {

struct OsServices {
  virtual ~OsServices() = default;
  virtual ProcessLauncher& processes() = 0;
  virtual NetworkConfig& network() = 0;
  virtual ProxySettings& proxy() = 0;
  virtual NameResolver& resolver() = 0;
  virtual TunDevices& tunDevices() = 0;
  virtual EchoCheck& echo() = 0;
  virtual FileStore& files() = 0;
};

struct SystemServiceSettings {
  // Where backups of changed system settings are kept (the private folder).
  std::filesystem::path stateFolder;
  // The resolver configuration switched when systemd-resolved is not running, and read
  // by the resolver. Tests point it at their own file.
  std::filesystem::path resolvConfPath = "/etc/resolv.conf";
  // The tunnel driver library the adapters for OpenVPN are made with (wintun.dll on
  // Windows; Linux's kernel driver needs none).
  std::filesystem::path tunDriver;
};

std::unique_ptr<OsServices> createSystemServices(const SystemServiceSettings& settings);

// The desktop's proxy settings of the user running this process, alone: what a user's
// process switches when the privileged helper runs the rest of the service.
std::unique_ptr<ProxySettings> createDesktopProxySettings();

// This machine's file system alone: what createSystemServices' files() answers, for the
// programs that set up the service and the callers outside it.
FileStore& SystemFileStore();

// A resolver of its own over `resolvConfPath`, for callers that resolve from other threads
// or outlive the services object.
std::unique_ptr<NameResolver> createSystemNameResolver(const std::filesystem::path& resolvConfPath);

}  // namespace korvanta
