#pragma once

// Tunnel devices as Wintun adapters, one per name, held while this object lives: Wintun
// removes an adapter when its handle closes, so "persistent" here means for as long as
// the service runs. An adapter an earlier run left behind is opened again by Create.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "runner/platform/tun_devices.h"
#include "runner/platform/windows/wintun_adapter.h"

namespace korvanta {

class WintunTunDevices final : public TunDevices {
 public:
  explicit WintunTunDevices(std::filesystem::path wintunLibrary);

  // EINVAL for an empty name, ENOENT when wintun.dll is not there, EIO for any other
  // failure; the message is the adapter's own account of it.
  SysStatus createPersistent(const std::string& name) override;
  SysStatus remove(const std::string& name) override;

  // The GUID text of the held adapter `name` (what OpenVPN takes as --dev-node); empty
  // when none is held.
  std::string deviceNode(const std::string& name) const;

 private:
  std::filesystem::path library_;
  std::map<std::string, std::unique_ptr<win::WintunAdapter>> adapters_;
};

}  // namespace korvanta
