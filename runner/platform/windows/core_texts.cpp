/*
 * Supplies the Windows side's core file names, the driver path, the OpenVPN arguments that select
 * the adapter, and the message texts for steps that fail or succeed. The functions only build
 * strings and paths from their arguments. They look at nothing on disk and keep no state, so the
 * caller decides when a text applies.
 */
#include "runner/platform/core_texts.h"

namespace korvanta {

const char* const kXrayCoreFileName = "xray.exe";
const char* const kOpenVpnCoreFileName = "openvpn.exe";

// Only joins the path, without checking that the file exists: a folder C:\app\core gives
// C:\app\core\wintun.dll.
std::filesystem::path DefaultTunDriver(const std::filesystem::path& openVpnCoreFolder) {
  return openVpnCoreFolder / "wintun.dll";
}

// Each option and its value is an element of its own, ready for an argument list. The first
// parameter is ignored: the adapter is picked by deviceNode alone, through --dev-node.
std::vector<std::string> OpenVpnDeviceOptions(const std::string&, const std::string& deviceNode) {
  return {"--dev-node", deviceNode, "--windows-driver", "wintun"};
}

namespace core_text {

// The path is optional: without one the parenthesis is left out whole, so the text reads "next to
// the app — run" rather than showing empty brackets.
std::string XrayMissing(const std::optional<std::filesystem::path>& core) {
  return std::string("xray.exe not found next to the app") +
         (core ? " (" + core->string() + ")" : "") + " — run scripts/fetch_xray.ps1 -Platform windows";
}

std::string OpenVpnMissing(const std::filesystem::path& core) {
  return "openvpn.exe not found next to the app (" + core.string() +
         ") — run scripts/fetch_openvpn.ps1 -Platform windows and rebuild";
}

std::string TunDriverMissingOnCheck(const std::filesystem::path& driver) {
  return "wintun.dll not found next to openvpn.exe (" + driver.string() +
         ") — wintun.dll IS the virtual network driver; OpenVPN cannot create an adapter "
         "without it";
}

std::string TunDriverMissingOnStart(const std::filesystem::path& driver) {
  return "wintun.dll not found next to openvpn.exe (" + driver.string() +
         ") — this DLL IS the virtual network driver; without it OpenVPN cannot create any "
         "adapter";
}

std::string TunDriverFound(const std::filesystem::path& driver) {
  return "wintun.dll: " + driver.string() + " (no driver install needed)";
}

// The reason lands in the middle of a sentence, so it reads best as a short phrase without a
// closing full stop.
std::string AdapterCreateFailed(const std::string& reason) {
  return "cannot create the wintun adapter: " + reason +
         " — this is what OpenVPN needs to build the tunnel; wintun installs its own driver "
         "on first use (run as administrator if the driver is not present yet)";
}

// The message labels deviceNode as the adapter's GUID, so pass that and not a display name.
std::string AdapterReady(const std::string& name, const std::string& deviceNode) {
  return "wintun adapter ready: name='" + name + "' guid=" + deviceNode;
}

std::string AdapterCreated(const std::string& name, const std::string& deviceNode) {
  return "[openvpn] wintun adapter '" + name + "' created (guid " + deviceNode + ")";
}

// The wintun adapter's own last error says it all.
std::string TunDeviceCreateFailed(const std::string&, const SysStatus& status) {
  return status.message;
}

std::string TunDeviceRemoveFailed(const std::string& name, const SysStatus& status) {
  return "closing the wintun adapter '" + name + "' failed: " + status.message;
}

// The device is quoted after the word dev, so "tap" reads as 'dev tap' in the message.
std::string Layer2Profile(const std::string& device) {
  return "this node's .ovpn declares 'dev " + device +
         "' (layer 2), but the Windows client can only drive wintun, which is layer-3 ('dev "
         "tun') only. The OpenVPN server must be configured with OPENVPN_DEV=tun (dev tun / "
         "dev-type tun in server.conf) — it cannot be fixed on the client side, because "
         "OpenVPN requires both ends to use the same device type.";
}

std::string XrayTunnelStartFailed() { return "config rejected or tun/wintun failed"; }

std::string NoAdapterName() {
  return "startVpn options carry no adapterName; cannot configure the wintun adapter";
}

// The launcher's message carries the Windows code and its text.
std::string SpawnFailed(const std::filesystem::path& core, const SysStatus& status) {
  return "CreateProcessW failed for " + core.string() + ": " + status.message;
}

std::string SpawnSucceeded() { return "CreateProcessW ok"; }

std::string AdapterNotFoundHint() { return "(is wintun.dll next to xray.exe?)"; }

}  // namespace core_text

}  // namespace korvanta
