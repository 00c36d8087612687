#pragma once
// One usable share link as the parser read it.
#include <string>

#include "app/base/protocols/parsed_outbound.h"
#include "app/base/vpn/vpn_protocol.h"

namespace korvanta::app {

struct ParsedServer {
  std::string remark;   // empty when the link has none
  VpnProtocol protocol = VpnProtocol::vless;
  std::string address;
  int port = 0;
  ParsedOutbound outbound;  // Xray outbound object, or the OpenVPN descriptor

  // The compact share link for this server (stored as a node's rawUri). Throws
  // nlohmann::json::exception when the outbound lacks the entries its scheme needs.
  std::string toUri() const;
};

}  // namespace korvanta::app
