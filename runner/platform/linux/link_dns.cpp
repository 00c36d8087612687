/*
 * Sets a link's DNS servers in one of two ways and remembers which, so that the undo takes the
 * same way. The server texts are parsed first; then the probe decides between a per-link setting
 * in systemd-resolved and switching the machine's resolver file. Each way has its own set of link
 * indexes, filled once the change has succeeded, and a revert looks the link up there. One mutex
 * covers the sets and the calls made with them.
 */
#include "runner/platform/linux/link_dns.h"

#include <arpa/inet.h>

#include <cerrno>
#include <optional>

namespace korvanta {
namespace {

std::optional<IpAddress> parseServer(const std::string& text) {
  IpAddress address;
  if (::inet_pton(AF_INET, text.c_str(), address.bytes.data()) == 1) {
    address.family = IpFamily::V4;
    return address;
  }
  if (::inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1) {
    address.family = IpFamily::V6;
    return address;
  }
  return std::nullopt;
}

}  // namespace

LinkDns::LinkDns(const SystemServiceSettings& settings, ResolvedProbe resolvedRunning)
    : resolvedRunning_(std::move(resolvedRunning)),
      resolvConf_(settings.resolvConfPath, settings.stateFolder) {}

SysStatus LinkDns::set(std::uint32_t index, const std::vector<std::string>& servers) {
  std::vector<IpAddress> addresses;
  for (const auto& text : servers) {
    // Checked before use: the text ends up in a bus call or in the machine's resolver file.
    const auto address = parseServer(text);
    if (!address) return SysStatus::failure(EINVAL, "'" + text + "' is not an IP address");
    addresses.push_back(*address);
  }
  if (addresses.empty()) return SysStatus::success();

  std::lock_guard lock(mutex_);
  if (resolvedRunning_ && resolvedRunning_()) {
    SysStatus status = resolved_.setLinkDns(index, addresses);
    if (status.ok()) resolvedLinks_.insert(index);
    return status;
  }
  SysStatus status = resolvConf_.switchTo(addresses);
  if (!status.ok()) {
    return SysStatus::failure(status.code, "systemd-resolved is not running and " +
                                               resolvConf_.resolvConf().string() +
                                               " could not be switched: " + status.message);
  }
  resolvConfLinks_.insert(index);
  return status;
}

SysStatus LinkDns::revert(std::uint32_t index) {
  std::lock_guard lock(mutex_);
  // erase doubles as the lookup: it returns 1 when this link was set through systemd-resolved.
  if (resolvedLinks_.erase(index) != 0) return resolved_.revertLink(index);
  if (!resolvConfLinks_.contains(index)) return SysStatus::success();
  // The resolver file is one for the whole machine: reverting any link that switched it
  // puts the original back.
  SysStatus status = resolvConf_.restore();
  if (!status.ok()) {
    return SysStatus::failure(status.code, resolvConf_.resolvConf().string() +
                                               " could not be restored: " + status.message);
  }
  // One restore undid the switch for all links: with 3 and 5 recorded, reverting 3 empties the
  // set, and a later revert of 5 succeeds without touching the file.
  resolvConfLinks_.clear();
  return status;
}

SysStatus LinkDns::restoreLeftover() {
  std::lock_guard lock(mutex_);
  SysStatus status = resolvConf_.restore();
  if (!status.ok()) {
    return SysStatus::failure(status.code, resolvConf_.resolvConf().string() +
                                               " left switched by an earlier run could not be restored: " +
                                               status.message);
  }
  resolvConfLinks_.clear();
  return status;
}

}  // namespace korvanta
