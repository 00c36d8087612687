#pragma once

// The Xray core runs as root, with a configuration that a caller of the VPN service
// sends. Xray opens files a configuration names: its access and error logs, and "ext:"
// asset files in routing rules. The service opens none for its callers: such a
// configuration is refused, naming each reference.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvanta {

// Each field that names a file, as "log.error='/etc/x'" or "'ext:../../x.dat:tag'";
// empty when there is none (or the text is no JSON, which the core refuses itself).
std::vector<std::string> XrayConfigFileReferences(const std::string& configText);

// Why a start may not run: the VPN service configures the device a request names (its
// addresses, routes and DNS), so a caller must not point it at another device. Empty
// when the tunnel options' device and every TUN inbound of the configuration are
// `ownDevice`; a TUN inbound without a name would get the core's default and is refused.
std::string XrayDeviceRefusal(const std::string& configText, const std::string& requestedDevice,
                              const std::string& ownDevice);

// A proxy-only start opens no device: its configuration must have no TUN inbound, and
// its SOCKS inbound on 127.0.0.1 is what the start waits for.
struct ProxyOnlyInbound {
  std::optional<std::uint16_t> socksPort;  // none: refused, for `refusal`
  std::string refusal;
};
ProxyOnlyInbound XrayProxyOnlyInbound(const std::string& configText);

}  // namespace korvanta
