#pragma once

// Name resolution with c-ares against the name servers of a resolv.conf. Every call
// reads that file afresh and keeps nothing, so a changed configuration (the tunnel's
// DNS switched in) is seen by the very next call. Like nslookup, it asks the name
// servers only: /etc/hosts is not consulted.

#include <filesystem>

#include "runner/platform/name_resolver.h"

namespace korvanta {

class CaresNameResolver final : public NameResolver {
 public:
  explicit CaresNameResolver(std::filesystem::path resolvConfPath);
  std::vector<IpAddress> resolve(const std::string& host, std::uint32_t timeoutMs) override;

 private:
  std::filesystem::path resolvConfPath_;
};

}  // namespace korvanta
