#pragma once

// ICMP echo through the ICMP helper of IP Helper (IcmpSendEcho, Icmp6SendEcho2), which
// needs no raw socket and so no administrator.

#include <windows.h>

#include "runner/platform/echo_check.h"

namespace korvanta {

class WindowsEchoCheck final : public EchoCheck {
 public:
  SysStatus ping(const IpAddress& target, std::uint32_t timeoutMs) override;
};

namespace win {

// The host's reading of an IP_STATUS of an echo reply, or of the error a send gave:
// success for IP_SUCCESS, ETIMEDOUT for IP_REQ_TIMED_OUT, ENETUNREACH and EHOSTUNREACH for
// the unreachable answers, EIO for the rest (the code stays in the message).
SysStatus EchoStatus(ULONG ipStatus);

}  // namespace win

}  // namespace korvanta
