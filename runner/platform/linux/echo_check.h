#pragma once

// ICMP echo on Linux: a raw ICMP socket where the process may open one (root,
// CAP_NET_RAW), else an unprivileged ICMP datagram socket ("ping socket", allowed by
// net.ipv4.ping_group_range). IPv4 and IPv6.

#include "runner/platform/echo_check.h"

namespace korvanta {

class LinuxEchoCheck final : public EchoCheck {
 public:
  SysStatus ping(const IpAddress& target, std::uint32_t timeoutMs) override;
};

}  // namespace korvanta
