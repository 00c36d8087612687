/*
 * Maps statuses to and from their names and derives changed copies of a state. copyWith starts
 * from a full copy and overwrites just the fields that are set, leaving the original untouched.
 */
#include "app/base/vpn/vpn_state.h"

#include <array>

namespace korvanta::app {

namespace {
// Both conversions use the position as the enum value, so this order must match VpnStatus; a new
// status needs its name at the same place.
constexpr std::array<std::string_view, 6> kStatusNames = {
    "disconnected", "connecting", "connected", "disconnecting", "paused", "error"};
}  // namespace

std::string_view name(VpnStatus status) { return kStatusNames[static_cast<int>(status)]; }

VpnStatus vpnStatusFromName(std::string_view text) {
  for (std::size_t i = 0; i < kStatusNames.size(); ++i)
    if (kStatusNames[i] == text) return static_cast<VpnStatus>(i);
  return VpnStatus::disconnected;
}

VpnState VpnState::copyWith(const Changes& c) const {
  VpnState next = *this;
  if (c.status) next.status_ = *c.status;
  if (c.connectedTime) next.connectedTime_ = *c.connectedTime;
  if (c.bytesIn) next.bytesIn_ = *c.bytesIn;
  if (c.bytesOut) next.bytesOut_ = *c.bytesOut;
  if (c.bytesInPerSec) next.bytesInPerSec_ = *c.bytesInPerSec;
  if (c.bytesOutPerSec) next.bytesOutPerSec_ = *c.bytesOutPerSec;
  if (c.errorMessage) next.errorMessage_ = c.errorMessage;
  // Must follow the errorMessage assignment, otherwise a message given together with clearError
  // would survive.
  if (c.clearError) next.errorMessage_.reset();
  if (c.serverId) next.serverId_ = c.serverId;
  if (c.serverName) next.serverName_ = c.serverName;
  if (c.connectedSince) next.connectedSince_ = c.connectedSince;
  if (c.tunnelVerified) next.tunnelVerified_ = c.tunnelVerified;
  if (c.proxyOnly) next.proxyOnly_ = *c.proxyOnly;
  return next;
}

}  // namespace korvanta::app
