#pragma once

// Pointing a link's name resolution at the tunnel's DNS servers.
//
// With systemd-resolved running, the servers are set on the link itself (per-link DNS,
// "~." so every lookup goes there) and reverted with RevertLink. Without it the machine
// has no per-link DNS, so the resolver file is switched as a whole (ResolvConfSwitch) and
// put back on revert. Whether resolved runs is asked at each set, through a probe that
// tests replace.

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "runner/platform/linux/resolv_conf_switch.h"
#include "runner/platform/linux/resolved_client.h"
#include "runner/platform/os_services.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

// True when systemd-resolved is there to take per-link DNS.
using ResolvedProbe = std::function<bool()>;

class LinkDns {
 public:
  LinkDns(const SystemServiceSettings& settings, ResolvedProbe resolvedRunning);

  // `servers` are address texts; one that is not a plain IPv4 or IPv6 address fails the
  // call with EINVAL before anything changes. An empty list changes nothing.
  SysStatus set(std::uint32_t index, const std::vector<std::string>& servers);
  // Undoes what set() did for `index`; success when it did nothing for that link.
  SysStatus revert(std::uint32_t index);
  // Restores a resolver file that an earlier run left switched.
  SysStatus restoreLeftover();

 private:
  std::mutex mutex_;
  ResolvedProbe resolvedRunning_;
  ResolvedClient resolved_;
  ResolvConfSwitch resolvConf_;
  std::set<std::uint32_t> resolvedLinks_;   // set through systemd-resolved
  std::set<std::uint32_t> resolvConfLinks_; // set by switching the resolver file
};

}  // namespace korvanta
