// TunAdapter: the persistent device OpenVPN opens, made and removed through the OS layer.

#include "runner/net/tun_adapter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runner/platform/core_texts.h"
#include "runner/platform/fake/fake_network_config.h"
#include "runner/platform/fake/fake_tun_devices.h"

namespace korvanta {
namespace {

class TunAdapterTest : public ::testing::Test {
 protected:
  FakeNetworkConfig net;
  // Built on net, so devices made here appear as links there. net must stay declared first, as it
  // has to exist before devices and outlive it.
  FakeTunDevices devices{net};
};

TEST_F(TunAdapterTest, CreateMakesTheDeviceAndCloseRemovesIt) {
  {
    TunAdapter adapter(devices);
    ASSERT_TRUE(adapter.Create("Korvanta"));
    EXPECT_EQ(adapter.name(), "Korvanta");
    EXPECT_EQ(adapter.lastError(), "");
    EXPECT_NE(net.findLink("Korvanta"), nullptr);

    // A second Create gives up the first device.
    ASSERT_TRUE(adapter.Create("Other"));
    EXPECT_EQ(net.findLink("Korvanta"), nullptr);
    // The second Close finds nothing held and does nothing: the list below has a single removal of
    // "Other".
    adapter.Close();
    adapter.Close();
    EXPECT_EQ(adapter.name(), "");
    // Left open on purpose, so the last removal in the list comes from the destructor.
    ASSERT_TRUE(adapter.Create("Korvanta"));
  }
  // Going away closes.
  EXPECT_EQ(devices.calls(),
            (std::vector<std::string>{"create Korvanta", "remove Korvanta", "create Other",
                                      "remove Other", "create Korvanta", "remove Korvanta"}));
}

// An empty name is refused before the device layer is asked, which is why the list of calls below
// holds just the one refused create.
TEST_F(TunAdapterTest, FailuresSayWhyAndHoldNothing) {
  TunAdapter adapter(devices);
  EXPECT_FALSE(adapter.Create(""));
  EXPECT_EQ(adapter.lastError(), "adapter name is empty");

  const SysStatus refused = SysStatus::fromErrno(EPERM);
  devices.failNextCreate(refused);
  EXPECT_FALSE(adapter.Create("Korvanta"));
  EXPECT_EQ(adapter.lastError(), core_text::TunDeviceCreateFailed("Korvanta", refused));
  EXPECT_NE(adapter.lastError().find(refused.message), std::string::npos) << adapter.lastError();
  EXPECT_EQ(adapter.name(), "");
  adapter.Close();  // nothing held: nothing to remove, the error stays readable
  EXPECT_EQ(devices.calls(), std::vector<std::string>{"create Korvanta"});
  EXPECT_NE(adapter.lastError(), "");
}

// A removal refused with EBUSY is reported, yet the name is given up and the object can create
// again. ENODEV means the device is already gone, which is what Close wants, so it leaves no
// error.
TEST_F(TunAdapterTest, CloseReportsARefusedRemovalButNotAMissingDevice) {
  TunAdapter adapter(devices);
  ASSERT_TRUE(adapter.Create("Korvanta"));
  const SysStatus busy = SysStatus::fromErrno(EBUSY);
  // Arms one failure for the coming Close; the message has to carry both the device name and the
  // system's own text.
  devices.failNextRemove(busy);
  adapter.Close();
  EXPECT_EQ(adapter.lastError(), core_text::TunDeviceRemoveFailed("Korvanta", busy));
  EXPECT_NE(adapter.lastError().find(busy.message), std::string::npos) << adapter.lastError();
  EXPECT_EQ(adapter.name(), "");

  ASSERT_TRUE(adapter.Create("Gone"));
  devices.failNextRemove(SysStatus::fromErrno(ENODEV));
  adapter.Close();
  EXPECT_EQ(adapter.lastError(), "");
}

}  // namespace
}  // namespace korvanta
