/*
 * Keeps at most one persistent tun device, with name_ as the mark that one is held: it is set
 * after the device was made and emptied by Close, which does nothing when it is already empty.
 */
#include "runner/net/tun_adapter.h"

#include <cerrno>

#include "runner/platform/core_texts.h"

namespace korvanta {

bool TunAdapter::Create(const std::string& name) {
  Close();
  if (name.empty()) {
    lastError_ = "adapter name is empty";
    return false;
  }
  const SysStatus status = devices_.createPersistent(name);
  if (!status.ok()) {
    lastError_ = core_text::TunDeviceCreateFailed(name, status);
    return false;
  }
  name_ = name;
  deviceNode_ = devices_.deviceNode(name);
  lastError_.clear();
  return true;
}

void TunAdapter::Close() {
  if (name_.empty()) return;
  const SysStatus status = devices_.remove(name_);
  // A device that has already gone is what Close wants.
  if (!status.ok() && status.code != ENODEV)
    lastError_ = core_text::TunDeviceRemoveFailed(name_, status);
  // Forgotten even when the removal failed, so a later Close does not try this device again.
  name_.clear();
  deviceNode_.clear();
}

}  // namespace korvanta
