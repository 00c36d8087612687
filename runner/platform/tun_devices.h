#pragma once

// Persistent layer-3 tunnel devices that outlive the process that made them, so a core
// started later (OpenVPN) can open the device by name. On Linux these are tun devices of
// the kernel's /dev/net/tun driver; the fake adds and removes a link in its network.

#include <string>

#include "runner/platform/sys_status.h"

namespace korvanta {

class TunDevices {
 public:
  virtual ~TunDevices() = default;

  // Creates the persistent tun device `name`, or takes over one of that name left behind
  // by an earlier run. EINVAL for a name the system cannot use; EPERM without the right
  // to create devices; another error when a device of that name exists but is no tun.
  virtual SysStatus createPersistent(const std::string& name) = 0;
  // Removes the persistent device `name`; ENODEV when there is none. EBUSY while a
  // process still has it open.
  virtual SysStatus remove(const std::string& name) = 0;
  // What OpenVPN is told to open for the device `name`: the name itself where devices are
  // opened by name (Linux), the adapter's GUID on Windows.
  virtual std::string deviceNode(const std::string& name) { return name; }
};

}  // namespace korvanta
