#pragma once

// The outside components the backends look for, as this platform names them.

namespace korvanta {

// The Xray core, in the Xray core folder.
inline constexpr const char* kXrayCoreFileName = "xray";
// The OpenVPN client, in the OpenVPN core folder.
inline constexpr const char* kOpenVpnCoreFileName = "openvpn";
// The kernel's tunnel driver, which both cores open to create their device.
inline constexpr const char* kTunDevicePath = "/dev/net/tun";

}  // namespace korvanta
