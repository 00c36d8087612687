/*
 * Supplies the Linux values and message wording behind platform-neutral names: core file names,
 * the tun device path, the OpenVPN device options and the status and error texts. Nothing here
 * checks a condition or keeps state; a caller that has already found out what happened passes in
 * the path, name or status, and gets back a finished string. Parameters left unnamed carry values
 * that the Linux wording or options have no use for. System errors go through FormatSysError,
 * except in SpawnFailed, which prints the bare code.
 */
#include "runner/platform/core_texts.h"

namespace korvanta {

const char* const kXrayCoreFileName = "xray";
const char* const kOpenVpnCoreFileName = "openvpn";

// The argument is ignored: the tun device is a fixed kernel node, so the result is the same for
// every input.
std::filesystem::path DefaultTunDriver(const std::filesystem::path&) { return "/dev/net/tun"; }

// Each option and its value are separate elements, ready to be used as process arguments. The type
// is given explicitly because OpenVPN can otherwise infer it only from a device name that starts
// with "tun" or "tap".
std::vector<std::string> OpenVpnDeviceOptions(const std::string& adapterName, const std::string&) {
  // Data-channel offload would make OpenVPN create a device of its own instead of opening
  // the one the host made.
  return {"--dev", adapterName, "--dev-type", "tun", "--disable-dco"};
}

namespace core_text {

// The path is optional: with /opt/app/xray the text reads "... next to the app (/opt/app/xray) —
// run ...", and without one the parentheses are dropped too.
std::string XrayMissing(const std::optional<std::filesystem::path>& core) {
  return std::string("xray not found next to the app") + (core ? " (" + core->string() + ")" : "") +
         " — run scripts/fetch_xray.sh";
}

std::string OpenVpnMissing(const std::filesystem::path& core) {
  return "openvpn not found next to the app (" + core.string() +
         ") — run scripts/fetch_openvpn.sh and rebuild";
}

std::string TunDriverMissingOnCheck(const std::filesystem::path& driver) {
  return "/dev/net/tun not found (" + driver.string() +
         ") — /dev/net/tun IS the virtual network driver; OpenVPN cannot create an adapter "
         "without it";
}

std::string TunDriverMissingOnStart(const std::filesystem::path& driver) {
  return "/dev/net/tun not found (" + driver.string() +
         ") — this device IS the virtual network driver; without it OpenVPN cannot "
         "create any adapter";
}

std::string TunDriverFound(const std::filesystem::path& driver) {
  return "/dev/net/tun: " + driver.string() + " (kernel driver, no install needed)";
}

std::string AdapterCreateFailed(const std::string& reason) {
  return "cannot create the tun adapter: " + reason +
         " — this is what OpenVPN needs to build the tunnel; the kernel's /dev/net/tun "
         "driver makes it (run as root, or with CAP_NET_ADMIN, if it is refused)";
}

std::string AdapterReady(const std::string& name, const std::string&) {
  return "tun adapter ready: name='" + name + "' (persistent tun device)";
}

std::string AdapterCreated(const std::string& name, const std::string&) {
  return "[openvpn] tun adapter '" + name + "' created (persistent tun device)";
}

// One text covers both ioctl steps, creating the device and making it persistent, so the status is
// what tells the failures apart.
std::string TunDeviceCreateFailed(const std::string& name, const SysStatus& status) {
  return FormatSysError("TUNSETIFF/TUNSETPERSIST failed for tun device '" + name + "'", status);
}

std::string TunDeviceRemoveFailed(const std::string& name, const SysStatus& status) {
  return FormatSysError("removing tun device '" + name + "' failed", status);
}

std::string Layer2Profile(const std::string& device) {
  return "this node's .ovpn declares 'dev " + device +
         "' (layer 2), but the Linux client can only drive a tun device (/dev/net/tun), which "
         "is layer-3 ('dev tun') only. The OpenVPN server must be configured with "
         "OPENVPN_DEV=tun (dev tun / dev-type tun in server.conf) — it cannot be fixed on the "
         "client side, because OpenVPN requires both ends to use the same device type.";
}

std::string XrayTunnelStartFailed() { return "config rejected or tun failed"; }

std::string NoAdapterName() {
  return "startVpn options carry no adapterName; cannot configure the tun device";
}

// Only the number is shown: a status code of 2 ends the text with "(err 2)".
std::string SpawnFailed(const std::filesystem::path& core, const SysStatus& status) {
  return "posix_spawn failed for " + core.string() + " (err " + std::to_string(status.code) + ")";
}

std::string SpawnSucceeded() { return "posix_spawn ok"; }

std::string AdapterNotFoundHint() { return "(is /dev/net/tun available to xray?)"; }

}  // namespace core_text

}  // namespace korvanta
