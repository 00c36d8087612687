#pragma once

// Persistent tun devices in memory: creating one adds an up link of that name to a
// FakeNetworkConfig (described as "tun"), removing it takes the link away again. Failures
// can be injected, and the device can be kept out of the link list (a device the system
// has not shown yet). Every call is recorded as "create NAME" / "remove NAME".
//
//   FakeTunDevices tun(net);
//   tun.failNextCreate(SysStatus::fromErrno(EPERM));
//   tun.setListed(false);   // created devices do not appear among the links

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "runner/platform/fake/fake_network_config.h"
#include "runner/platform/tun_devices.h"

namespace korvanta {

class FakeTunDevices final : public TunDevices {
 public:
  explicit FakeTunDevices(FakeNetworkConfig& network) : network_(network) {}

  SysStatus createPersistent(const std::string& name) override;
  SysStatus remove(const std::string& name) override;
  // Unlike the name, as a Windows adapter's GUID is, so that a test sees which of the
  // two reached OpenVPN.
  std::string deviceNode(const std::string& name) override { return "{node of " + name + "}"; }

  void failNextCreate(SysStatus status);
  void failNextRemove(SysStatus status);
  void setListed(bool listed);

  std::vector<std::string> calls() const;
  bool exists(const std::string& name) const;

 private:
  FakeNetworkConfig& network_;
  mutable std::mutex mutex_;
  std::deque<SysStatus> createFailures_;
  std::deque<SysStatus> removeFailures_;
  bool listed_ = true;
  std::set<std::string> devices_;
  std::vector<std::string> calls_;
};

}  // namespace korvanta
