#pragma once

// The two backends behind the VPN channel, one of them selected by the family the app
// module last named: "openvpn" (exactly) selects OpenVPN, anything else Xray.

#include <filesystem>
#include <memory>
#include <string>

#include "runner/platform/file_store.h"
#include "runner/vpn/vpn_backend.h"

namespace korvanta {

struct CoreLocations {
  std::filesystem::path xrayCoreFolder;
  std::filesystem::path openVpnCoreFolder;
  std::filesystem::path tunDevice;  // the kernel's tunnel driver OpenVPN needs
};

class VpnBackendRegistry {
 public:
  static constexpr const char* kOpenVpnFamily = "openvpn";

  // The core files are looked for in `files`, which must outlive the registry.
  VpnBackendRegistry(std::unique_ptr<IVpnBackend> xray, std::unique_ptr<IVpnBackend> openvpn,
                     CoreLocations cores, FileStore& files);

  void SetFamily(std::string family) { family_ = std::move(family); }
  const std::string& family() const { return family_; }
  bool openVpnSelected() const { return family_ == kOpenVpnFamily; }

  // The core files of the selected family.
  CoreCheckResult CheckCore() const;

  // Forwarded to the selected backend.
  bool Start(const std::string& configuration, const TunOptions& options);
  TrafficStats GetTraffic();
  std::string LastError();
  std::string LogPath();

  // Both backends: each gets its own copy of the callback.
  void SetLogCallback(const VpnLogCallback& callback);
  void SetStateCallback(const VpnStateCallback& callback);
  // Xray first, then OpenVPN.
  void Stop();

 private:
  IVpnBackend* selected() const { return openVpnSelected() ? openvpn_.get() : xray_.get(); }

  std::string family_;
  std::unique_ptr<IVpnBackend> xray_;
  std::unique_ptr<IVpnBackend> openvpn_;
  CoreLocations cores_;
  FileStore& files_;
};

}  // namespace korvanta
