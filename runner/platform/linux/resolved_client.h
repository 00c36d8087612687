#pragma once

// Per-link DNS through systemd-resolved (org.freedesktop.resolve1 on the system bus).
// Each call opens its own bus connection; the calls are rare and short.

#include <cstdint>
#include <vector>

#include "runner/platform/ip_address.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

class ResolvedClient {
 public:
  // systemd-resolved is running: the name org.freedesktop.resolve1 has an owner on the
  // system bus. False when there is no system bus.
  static bool running();

  // Sends every lookup to `servers` through link `index`: SetLinkDNS, SetLinkDomains with
  // the routing-only domain "~." and SetLinkDefaultRoute. On a failure the link is
  // reverted again.
  SysStatus setLinkDns(std::uint32_t index, const std::vector<IpAddress>& servers);

  // RevertLink: the link's DNS settings go back to what the network manager gave it.
  SysStatus revertLink(std::uint32_t index);
};

}  // namespace korvanta
