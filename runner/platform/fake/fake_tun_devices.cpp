/*
 * Simulates tun devices as a set of names and mirrors them as links in the fake network it was
 * given. Creating and removing both hold the mutex throughout, record the call first, then use up
 * one queued failure if there is one, and only then touch the devices, so an injected failure
 * shows up in calls() but changes no device.
 */
#include "runner/platform/fake/fake_tun_devices.h"

#include <cerrno>

namespace korvanta {

SysStatus FakeTunDevices::createPersistent(const std::string& name) {
  std::lock_guard lock(mutex_);
  calls_.push_back("create " + name);
  if (!createFailures_.empty()) {
    SysStatus failure = createFailures_.front();
    createFailures_.pop_front();
    return failure;
  }
  if (name.empty()) return SysStatus::fromErrno(EINVAL);
  // A device left behind by an earlier run is taken over, as the kernel does.
  if (devices_.insert(name).second && listed_ && network_.findLink(name) == nullptr)
    network_.createLink(name, "tun");
  return SysStatus::success();
}

SysStatus FakeTunDevices::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  calls_.push_back("remove " + name);
  if (!removeFailures_.empty()) {
    SysStatus failure = removeFailures_.front();
    removeFailures_.pop_front();
    return failure;
  }
  if (devices_.erase(name) == 0) return SysStatus::fromErrno(ENODEV);
  // A device created while listing was off may have no link, so a missing one is no error.
  if (const NetLink* link = network_.findLink(name)) network_.removeLink(link->index);
  return SysStatus::success();
}

void FakeTunDevices::failNextCreate(SysStatus status) {
  std::lock_guard lock(mutex_);
  createFailures_.push_back(std::move(status));
}

void FakeTunDevices::failNextRemove(SysStatus status) {
  std::lock_guard lock(mutex_);
  removeFailures_.push_back(std::move(status));
}

void FakeTunDevices::setListed(bool listed) {
  std::lock_guard lock(mutex_);
  // Read only when a device is created: one already in the set neither gains nor loses its link
  // here.
  listed_ = listed;
}

std::vector<std::string> FakeTunDevices::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

bool FakeTunDevices::exists(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return devices_.count(name) != 0;
}

}  // namespace korvanta
