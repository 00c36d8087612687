#pragma once

// Persistent tun devices through the kernel's /dev/net/tun driver: TUNSETIFF attaches
// to (or creates) the device, TUNSETPERSIST keeps it after the descriptor is closed or
// lets it go.

#include <string>

#include "runner/platform/tun_devices.h"

namespace korvanta {

class LinuxTunDevices final : public TunDevices {
 public:
  static constexpr const char* kDriverPath = "/dev/net/tun";

  SysStatus createPersistent(const std::string& name) override;
  SysStatus remove(const std::string& name) override;
};

}  // namespace korvanta
