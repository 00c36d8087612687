#pragma once
// OpenVPN nodes carry their whole client profile in the stored outbound descriptor
// (settings.ovpnText). These helpers extract it, decide the backend family of a connect,
// and summarise a profile for the log.
#include <string>
#include <string_view>

#include "app/base/core/json.h"
#include "app/base/vpn/vpn_protocol.h"

namespace korvanta::app {

// settings.ovpnText as stored (untrimmed) when it is a non-blank text, else "".
std::string buildOpenVpnConfigText(const Json& outbound);

// True when the outbound carries a non-blank profile.
bool hasUsableOpenVpnConfig(const Json& outbound);

// openvpn nodes always use the OpenVPN backend; another node does only when OpenVPN is
// preferred and the node carries a usable profile; everything else uses Xray.
VpnProtocolFamily resolveConnectFamily(VpnProtocol protocol, const Json& outbound,
                                       VpnProtocolFamily preferred);

// One log line: line count, which inline blocks are present, and the first twelve
// directive lines.
std::string openVpnConfigDigest(std::string_view profile);

}  // namespace korvanta::app
