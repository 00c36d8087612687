// The fakes other tests build on: their kernel-like answers must hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "runner/platform/fake/fake_network_config.h"
#include "runner/platform/fake/fake_proxy_settings.h"

namespace korvanta {
namespace {

using Op = FakeNetworkConfig::Operation;

TEST(FakeNetworkConfigTest, AnswersLikeTheKernel) {
  FakeNetworkConfig net;
  const std::uint32_t tun = net.createLink("tun0", "tun");
  const LinkAddress address{IpAddress::v4(10, 8, 0, 2), 24};
  const Route viaGateway = FakeNetworkConfig::defaultRouteV4(tun, IpAddress::v4(10, 8, 0, 1));

  EXPECT_EQ(net.addRoute(viaGateway).code, ENETUNREACH) << "gateway not on the link yet";
  EXPECT_TRUE(net.addAddress(tun, address).ok());
  EXPECT_EQ(net.addAddress(tun, address).code, EEXIST);
  EXPECT_TRUE(net.addRoute(viaGateway).ok());
  EXPECT_EQ(net.addRoute(viaGateway).code, EEXIST);
  EXPECT_EQ(net.addAddress(99, address).code, ENODEV);
  // Zero is a real metric and differs from having none: once the default route is deleted, the
  // same query gives nullopt.
  EXPECT_EQ(net.interfaceMetric(tun), 0u) << "from its default route";

  EXPECT_TRUE(net.deleteRoute(viaGateway).ok());
  EXPECT_EQ(net.deleteRoute(viaGateway).code, ESRCH);
  EXPECT_TRUE(net.deleteAddress(tun, address).ok());
  EXPECT_EQ(net.deleteAddress(tun, address).code, EADDRNOTAVAIL);
  EXPECT_EQ(net.interfaceMetric(tun), std::nullopt);
}

TEST(FakeNetworkConfigTest, QueuedFailuresComeFirstAndOnce) {
  FakeNetworkConfig net;
  const std::uint32_t tun = net.createLink("tun0");
  net.failAlways(Op::SetLinkDns, SysStatus::fromErrno(EPERM));
  // Registered after the standing failure and still answered first, so the queued one wins and is
  // used up by a single call.
  net.failNext(Op::SetLinkDns, SysStatus::fromErrno(ENOENT));
  EXPECT_EQ(net.setLinkDns(tun, {"1.1.1.1"}).code, ENOENT);
  EXPECT_EQ(net.setLinkDns(tun, {"1.1.1.1"}).code, EPERM);
  net.clearFailures();
  EXPECT_TRUE(net.setLinkDns(tun, {"1.1.1.1"}).ok());
  // Failed calls are logged too, oldest first, each with the result it returned.
  EXPECT_THAT(net.calls().size(), 3u);
  EXPECT_EQ(net.calls()[0].result.code, ENOENT);
  EXPECT_EQ(net.linkDns(tun), (std::vector<std::string>{"1.1.1.1"}));
}

TEST(FakeProxySettingsTest, SnapshotRoundTripsAndBadTextChangesNothing) {
  FakeProxySettings proxy;
  proxy.current.mode = DesktopProxy::Mode::Auto;
  proxy.current.autoConfigUrl = "http://wpad/proxy.pac";
  proxy.current.ignoreHosts = "localhost";
  const DesktopProxy before = proxy.current;
  const std::string snapshot = proxy.snapshot().value();

  ASSERT_TRUE(proxy.apply({"127.0.0.1", 10808, "127.0.0.1", 10809}));
  EXPECT_EQ(proxy.current.autoConfigUrl, before.autoConfigUrl);
  // The refused restore is compared with this copy, taken after apply, so a restore that changed
  // some fields before failing would show.
  const DesktopProxy switched = proxy.current;
  // Drops the first line with its newline. Without a newline, npos + 1 wraps to 0, the whole
  // snapshot is passed and the expected refusal does not come.
  EXPECT_FALSE(proxy.restore(snapshot.substr(snapshot.find('\n') + 1)));  // no header
  EXPECT_EQ(proxy.current, switched);
  EXPECT_TRUE(proxy.restore(snapshot));
  EXPECT_EQ(proxy.current, before);
  EXPECT_TRUE(proxy.restore(std::string(kProxyOffSnapshot)));
  EXPECT_EQ(proxy.current, DesktopProxy{});
}

}  // namespace
}  // namespace korvanta
