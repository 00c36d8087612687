/*
 * Keeps a map from requested names to open Wintun adapters, which createPersistent fills, remove
 * empties and deviceNode reads. An adapter enters the map only after its Create succeeded.
 */
#include "runner/platform/windows/wintun_tun_devices.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace korvanta {

WintunTunDevices::WintunTunDevices(std::filesystem::path wintunLibrary) : library_(std::move(wintunLibrary)) {}

SysStatus WintunTunDevices::createPersistent(const std::string& name) {
  // Asking again for a held name succeeds and leaves the open adapter untouched.
  if (adapters_.count(name) != 0) return SysStatus::success();
  auto adapter = std::make_unique<win::WintunAdapter>();
  if (!adapter->Create(library_, name, nullptr)) {
    std::error_code error;
    int code = EIO;
    if (name.empty()) code = EINVAL;
    else if (library_.empty() || !std::filesystem::exists(library_, error)) code = ENOENT;
    return SysStatus::failure(code, adapter->lastError());
  }
  // The key is the requested name, even if the adapter's own name() differs.
  adapters_.emplace(name, std::move(adapter));
  return SysStatus::success();
}

SysStatus WintunTunDevices::remove(const std::string& name) {
  const auto found = adapters_.find(name);
  if (found == adapters_.end()) return SysStatus::failure(ENODEV, "no Wintun adapter \"" + name + "\" is held");
  found->second->Close();
  adapters_.erase(found);
  return SysStatus::success();
}

std::string WintunTunDevices::deviceNode(const std::string& name) const {
  const auto found = adapters_.find(name);
  return found == adapters_.end() ? std::string() : found->second->guid();
}

}  // namespace korvanta
