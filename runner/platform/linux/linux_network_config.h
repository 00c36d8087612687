#pragma once

// NetworkConfig on Linux: rtnetlink through libnl-route-3 for links, addresses and
// routes; systemd-resolved, or a switched resolver file, for DNS (see link_dns.h).
//
// Every call opens its own netlink socket, and a netlink socket lives in the network
// namespace of the thread that opens it: a thread that entered a namespace (setns) sees
// and changes that namespace's links and routes.
//
// Linux has no interface metric. This object keeps one per link instead:
// setInterfaceMetric records it, and routes this object adds or deletes on that link use
// the priority route.metric + the recorded metric. For a link without a recorded metric,
// interfaceMetric is the lowest priority among the link's default routes (IPv4 and IPv6).
//
// hasDevice reads /sys/class/net/<name>/device. sysfs shows the links of the namespace it
// was mounted in, not necessarily the caller's, so in a namespace entered with setns a
// link of the same name elsewhere (or none) answers.

#include <functional>
#include <memory>

#include "runner/platform/linux/link_dns.h"
#include "runner/platform/network_config.h"
#include "runner/platform/os_services.h"

namespace korvanta {

// DNS goes through systemd-resolved whenever it is running on the system bus.
std::unique_ptr<NetworkConfig> createLinuxNetworkConfig(const SystemServiceSettings& settings);

// With the question "is systemd-resolved running?" answered by `resolvedRunning` (tests
// answer false to exercise the resolver-file switch).
std::unique_ptr<NetworkConfig> createLinuxNetworkConfig(const SystemServiceSettings& settings,
                                                        ResolvedProbe resolvedRunning);

}  // namespace korvanta
