// The real tun device calls, where they can be checked without touching the machine's
// network: names the kernel would refuse, and removing a device that is not there. The
// create and remove cycle itself needs root and runs in a network namespace.

#include "runner/platform/linux/tun_devices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace korvanta {
namespace {

TEST(LinuxTunDevices, RefusesNamesTheKernelWouldRefuse) {
  LinuxTunDevices devices;
  const std::vector<std::string> names = {"",
                                          ".",
                                          "..",
                                          "has/slash",
                                          "has:colon",
                                          "has space",
                                          "sixteen-chars-xx",
                                          std::string("nul\0x", 5)};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(devices.createPersistent(name).code, EINVAL);
    EXPECT_EQ(devices.remove(name).code, EINVAL);
  }
}

TEST(LinuxTunDevices, RemovingAMissingDeviceSaysSo) {
  LinuxTunDevices devices;
  EXPECT_EQ(devices.remove("kv-missing0").code, ENODEV);
}

}  // namespace
}  // namespace korvanta
