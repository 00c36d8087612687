#pragma once

// Name resolution through Windows' own resolver (GetAddrInfoW: the hosts file, the DNS
// servers of each interface, and so the tunnel's once they are set).
//
// GetAddrInfoW has no time-out of its own, so each lookup runs on a worker thread of its
// own that the caller waits for up to the time-out. A lookup that takes longer is left to
// finish on its own; what it finds goes into state it shares with nobody but the caller
// that gave up on it.

#include "runner/platform/name_resolver.h"

namespace korvanta {

class WindowsNameResolver final : public NameResolver {
 public:
  std::vector<IpAddress> resolve(const std::string& host, std::uint32_t timeoutMs) override;
};

}  // namespace korvanta
