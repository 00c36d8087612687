#pragma once

// One ICMP echo ("ping") in-process: is `target` answering through the current routes?

#include <cstdint>

#include "runner/platform/ip_address.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

class EchoCheck {
 public:
  virtual ~EchoCheck() = default;
  // Sends one echo request to `target` and waits up to `timeoutMs` for its reply.
  // Success when the reply came; ETIMEDOUT when none came in time; another error when
  // the request could not be sent.
  virtual SysStatus ping(const IpAddress& target, std::uint32_t timeoutMs) = 0;
};

}  // namespace korvanta
