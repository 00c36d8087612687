#include "runner/platform/linux/tun_devices.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "runner/platform/linux/unique_fd.h"

namespace korvanta {

namespace {

// The kernel's own rule for interface names (dev_valid_name): shorter than IFNAMSIZ,
// not "." or "..", no '/', ':' or white space.
bool validInterfaceName(const std::string& name) {
  if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == "..") return false;
  for (const char c : name) {
    if (c == '/' || c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
        c == '\f' || c == '\0')
      return false;
  }
  return true;
}

// Opens the driver and attaches to the layer-3 device `name`, creating it when missing.
SysStatus attach(const std::string& name, UniqueFd& fd) {
  fd = UniqueFd(::open(LinuxTunDevices::kDriverPath, O_RDWR | O_CLOEXEC));
  if (!fd.valid()) return SysStatus::fromErrno(errno);
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::memcpy(request.ifr_name, name.data(), name.size());
  if (::ioctl(fd.get(), TUNSETIFF, &request) < 0) return SysStatus::fromErrno(errno);
  return SysStatus::success();
}

SysStatus setPersistent(const UniqueFd& fd, bool persistent) {
  if (::ioctl(fd.get(), TUNSETPERSIST, persistent ? 1UL : 0UL) < 0)
    return SysStatus::fromErrno(errno);
  return SysStatus::success();
}

}  // namespace

SysStatus LinuxTunDevices::createPersistent(const std::string& name) {
  if (!validInterfaceName(name)) return SysStatus::fromErrno(EINVAL);
  UniqueFd fd;
  if (SysStatus status = attach(name, fd); !status.ok()) return status;
  return setPersistent(fd, true);
}

SysStatus LinuxTunDevices::remove(const std::string& name) {
  if (!validInterfaceName(name)) return SysStatus::fromErrno(EINVAL);
  // Attaching would create a missing device only to drop it again.
  if (::if_nametoindex(name.c_str()) == 0) return SysStatus::fromErrno(ENODEV);
  UniqueFd fd;
  if (SysStatus status = attach(name, fd); !status.ok()) return status;
  // Without the flag the device goes away when this last descriptor closes.
  return setPersistent(fd, false);
}

}  // namespace korvanta
