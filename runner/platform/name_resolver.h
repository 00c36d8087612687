#pragma once

// Name resolution through the machine's configured resolver, with a time-out.

#include <cstdint>
#include <string>
#include <vector>

#include "runner/platform/ip_address.h"

namespace korvanta {

class NameResolver {
 public:
  virtual ~NameResolver() = default;
  // The A and AAAA addresses of `host`; empty when nothing answered within `timeoutMs`
  // or the name does not exist.
  virtual std::vector<IpAddress> resolve(const std::string& host, std::uint32_t timeoutMs) = 0;
};

}  // namespace korvanta
