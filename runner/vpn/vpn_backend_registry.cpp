/*
 * Routes calls to the backend that the current family selects, looked up afresh on each call, so a
 * family change takes effect at the next one. Either backend may be null: queries then return
 * empty values and Start returns false. Callbacks and Stop reach both backends whatever the
 * selection.
 */
#include "runner/vpn/vpn_backend_registry.h"

#include "runner/vpn/core_check.h"

namespace korvanta {

VpnBackendRegistry::VpnBackendRegistry(std::unique_ptr<IVpnBackend> xray,
                                       std::unique_ptr<IVpnBackend> openvpn, CoreLocations cores,
                                       FileStore& files)
    : xray_(std::move(xray)), openvpn_(std::move(openvpn)), cores_(std::move(cores)), files_(files) {}

CoreCheckResult VpnBackendRegistry::CheckCore() const {
  // Works from the configured locations alone, so it can answer even for a family whose backend is
  // null.
  if (openVpnSelected()) return CheckOpenVpnCore(files_, cores_.openVpnCoreFolder, cores_.tunDevice);
  return CheckXrayCore(files_, cores_.xrayCoreFolder);
}

bool VpnBackendRegistry::Start(const std::string& configuration, const TunOptions& options) {
  IVpnBackend* backend = selected();
  // One tunnel at a time: a switch to the other family ends the connection of this one.
  IVpnBackend* other = backend == xray_.get() ? openvpn_.get() : xray_.get();
  // Happens before the selected backend is tested for null, so a start that returns false may
  // still have ended the other family's connection.
  if (other != nullptr) other->Stop();
  return backend != nullptr && backend->Start(configuration, options);
}

TrafficStats VpnBackendRegistry::GetTraffic() {
  IVpnBackend* backend = selected();
  return backend != nullptr ? backend->GetTraffic() : TrafficStats{};
}

std::string VpnBackendRegistry::LastError() {
  IVpnBackend* backend = selected();
  return backend != nullptr ? backend->LastError() : std::string();
}

std::string VpnBackendRegistry::LogPath() {
  IVpnBackend* backend = selected();
  return backend != nullptr ? backend->LogPath() : std::string();
}

void VpnBackendRegistry::SetLogCallback(const VpnLogCallback& callback) {
  if (xray_) xray_->SetLogCallback(callback);
  if (openvpn_) openvpn_->SetLogCallback(callback);
}

void VpnBackendRegistry::SetStateCallback(const VpnStateCallback& callback) {
  if (xray_) xray_->SetStateCallback(callback);
  if (openvpn_) openvpn_->SetStateCallback(callback);
}

void VpnBackendRegistry::Stop() {
  if (xray_) xray_->Stop();
  if (openvpn_) openvpn_->Stop();
}

}  // namespace korvanta
