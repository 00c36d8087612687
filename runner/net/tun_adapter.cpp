#include "runner/net/tun_adapter.h"

#include <cerrno>

namespace korvanta {

bool TunAdapter::Create(const std::string& name) {
  Close();
  if (name.empty()) {
    lastError_ = "adapter name is empty";
    return false;
  }
  const SysStatus status = devices_.createPersistent(name);
  if (!status.ok()) {
    lastError_ =
        FormatSysError("TUNSETIFF/TUNSETPERSIST failed for tun device '" + name + "'", status);
    return false;
  }
  name_ = name;
  lastError_.clear();
  return true;
}

void TunAdapter::Close() {
  if (name_.empty()) return;
  const SysStatus status = devices_.remove(name_);
  // A device that has already gone is what Close wants.
  if (!status.ok() && status.code != ENODEV)
    lastError_ = FormatSysError("removing tun device '" + name_ + "' failed", status);
  name_.clear();
}

}  // namespace korvanta
