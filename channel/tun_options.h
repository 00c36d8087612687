#pragma once

// The tunnel options of a "startVpn" request. Strings are UTF-8; the Windows layer
// converts them at its boundary.

#include <string>
#include <vector>

namespace korvanta {

struct TunOptions {
  std::string adapterName;
  std::string ipv4Address;
  int ipv4Prefix = 30;
  std::string ipv6Address;  // optional
  int ipv6Prefix = 64;
  std::vector<std::string> dnsServers;
  bool bypassLan = true;  // carried along; no host step reads it
  // The core serves its local SOCKS/HTTP inbounds only: no device, routes or DNS, and the
  // user's own process runs it.
  bool proxyOnly = false;

  friend bool operator==(const TunOptions&, const TunOptions&) = default;
};

}  // namespace korvanta
