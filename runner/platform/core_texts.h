#pragma once

// The outside components the VPN backends run, as this system names them, and the
// sentences about them that differ by system (a Linux user is told about /dev/net/tun,
// a Windows user about wintun.dll). Each system's layer defines them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runner/platform/sys_status.h"

namespace korvanta {

// The Xray core's and the OpenVPN client's file names in their core folders.
extern const char* const kXrayCoreFileName;
extern const char* const kOpenVpnCoreFileName;

// The tunnel driver OpenVPN needs: the kernel's device on Linux, wintun.dll beside
// openvpn.exe on Windows.
std::filesystem::path DefaultTunDriver(const std::filesystem::path& openVpnCoreFolder);

// OpenVPN's options that make it open the adapter the host made: by name on Linux, by
// the adapter's GUID (`deviceNode`) on Windows.
std::vector<std::string> OpenVpnDeviceOptions(const std::string& adapterName,
                                              const std::string& deviceNode);

namespace core_text {

// "<xray> not found next to the app[ (<path>)] — run <fetch script>"
std::string XrayMissing(const std::optional<std::filesystem::path>& core);
// "<openvpn> not found next to the app (<path>) — run <fetch script> and rebuild"
std::string OpenVpnMissing(const std::filesystem::path& core);
// The tunnel driver is missing: when checked ahead of a start, and when starting.
std::string TunDriverMissingOnCheck(const std::filesystem::path& driver);
std::string TunDriverMissingOnStart(const std::filesystem::path& driver);
// The start log's line about the driver found.
std::string TunDriverFound(const std::filesystem::path& driver);
// The adapter for OpenVPN could not be made (`reason`: the adapter's own last error).
std::string AdapterCreateFailed(const std::string& reason);
// The start log's line, and the log event, once the adapter for OpenVPN is there.
std::string AdapterReady(const std::string& name, const std::string& deviceNode);
std::string AdapterCreated(const std::string& name, const std::string& deviceNode);
// The tunnel device could not be made or removed by the platform.
std::string TunDeviceCreateFailed(const std::string& name, const SysStatus& status);
std::string TunDeviceRemoveFailed(const std::string& name, const SysStatus& status);
// A profile for a layer-2 ("dev tap") server, which neither tunnel driver carries.
std::string Layer2Profile(const std::string& device);
// What an Xray core that ended within its first seconds may have failed at.
std::string XrayTunnelStartFailed();
// startVpn without an adapter name.
std::string NoAdapterName();
// A core could not be started / was started, as the start log says it.
std::string SpawnFailed(const std::filesystem::path& core, const SysStatus& status);
std::string SpawnSucceeded();
// The hint when the Xray core's adapter does not appear.
std::string AdapterNotFoundHint();

}  // namespace core_text

}  // namespace korvanta
