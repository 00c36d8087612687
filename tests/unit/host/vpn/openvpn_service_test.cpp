// OpenVpnService's Start and Stop on the in-memory OS layer: what is written and run,
// the order of the set-up and of the teardown, and every failure text of a start.

#include "runner/vpn/openvpn_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "runner/platform/core_texts.h"
#include "runner/vpn/openvpn_management_port.h"
#include "tests/unit/host/vpn/openvpn_harness.h"

namespace korvanta {
namespace {

using vpn_test::OpenVpnHarness;
using vpn_test::waitUntil;

// Plain substring search, case-sensitive; an empty part is found in every text.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Counts whole-string matches, unlike contains, so "remove Korvanta" does not count a longer text
// that includes it.
std::size_t countOf(const std::vector<std::string>& items, const std::string& item) {
  return static_cast<std::size_t>(std::count(items.begin(), items.end(), item));
}

// ---- a successful start and its stop -----------------------------------------------

TEST(OpenVpnServiceStart, RunsOpenVpnOnTheHostsDeviceAndUndoesEverythingOnStop) {
  OpenVpnHarness h;
  // The management side is scripted before Start, since the report it gives there decides which
  // server gets a route.
  h.serveManagement();
  h.server.announceConnected();
  OpenVpnService& service = h.make();
  const std::string profile =
      "client\nremote 203.0.113.5 1194\ndev tun\nscript-security 2\nup /tmp/evil.sh\n"
      "<ca>\nCERT DATA\n</ca>\n";

  ASSERT_TRUE(service.Start(profile, OpenVpnHarness::options())) << service.LastError();

  // The profile without the unsafe lines, owner-only.
  EXPECT_EQ(h.text(h.profilePath()),
            "client\nremote 203.0.113.5 1194\ndev tun\n<ca>\nCERT DATA\n</ca>\n");
  EXPECT_TRUE(h.os.fileStore.isPrivate(h.profilePath()));
  EXPECT_TRUE(h.recorder.hasLog(
      "[openvpn] profile: dropped 'script-security' on line 4: not a client directive"));
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] profile: dropped 'up' on line 5: not a client directive"));

  // OpenVPN runs from its folder with the host's device, log and management password.
  const std::vector<ProcessSpec> specs = h.os.launcher.specs();
  ASSERT_EQ(specs.size(), 1u);
  // If no port was found this becomes "0", and the comparison of the arguments below fails instead
  // of the test reading an empty optional.
  const std::string port = std::to_string(h.lastPort().value_or(0));
  EXPECT_EQ(specs[0].program, h.corePath().string());
  EXPECT_EQ(specs[0].workingDirectory, h.settings.coreFolder.string());
  // The whole list is compared in order, so an added, missing or moved option fails the test. The
  // script security level is set to 1 here on the command line, apart from the line dropped from
  // the profile.
  std::vector<std::string> arguments{"--config", h.profilePath().string(), "--script-security",
                                     "1", "--management", "127.0.0.1", port,
                                     h.passwordPath().string(), "--management-query-passwords",
                                     "--verb", "3"};
  // The host's device, opened as this system's OpenVPN opens one.
  for (std::string& option : OpenVpnDeviceOptions("Korvanta", h.os.tun.deviceNode("Korvanta")))
    arguments.push_back(std::move(option));
  // The log option comes after the device options, whose number depends on the system.
  arguments.insert(arguments.end(), {"--log", h.logPath().string()});
  EXPECT_EQ(specs[0].arguments, arguments);
  EXPECT_EQ(service.LogPath(), h.logPath().string());

  // The password file is owner-only and holds what the host then answered with.
  EXPECT_TRUE(h.os.fileStore.isPrivate(h.passwordPath()));
  // Polled, so the check does not depend on the login being complete at the moment Start returns.
  ASSERT_TRUE(waitUntil([&] { return h.server.passwordAccepted(); }));
  // The file ends in a line feed that is not part of the password as received, hence the one added
  // for the comparison.
  EXPECT_EQ(h.server.passwordReceived() + "\n", h.text(h.passwordPath()));
  EXPECT_EQ(h.server.passwordReceived().size(), 32u);
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] mgmt connected on 127.0.0.1:" + port));

  // The device, the route to the server outside the tunnel, then the tunnel network.
  EXPECT_EQ(h.os.tun.calls(), std::vector<std::string>{"create Korvanta"});
  const std::vector<std::string> calls = h.os.netConfig.callTexts();
  // Both searches run over the same copied list, so the two iterators can be compared as positions
  // in time.
  const auto serverRoute = std::find(calls.begin(), calls.end(),
                                     "addRoute 203.0.113.5/32 via 192.168.1.1 dev 1 metric 0");
  // An assertion rather than an expectation: with end() on either side, the order check further
  // down would mean nothing.
  ASSERT_NE(serverRoute, calls.end());
  const NetLink* device = h.os.netConfig.findLink("Korvanta");
  ASSERT_NE(device, nullptr);
  const std::string tunnelRoute =
      "addRoute 0.0.0.0/0 via 172.19.0.2 dev " + std::to_string(device->index) + " metric 0";
  const auto defaultRoute = std::find(calls.begin(), calls.end(), tunnelRoute);
  ASSERT_NE(defaultRoute, calls.end());
  // The server route has to come first. With the default route in place before it, OpenVPN's own
  // packets to the server would be sent into the tunnel they are meant to carry.
  EXPECT_LT(serverRoute, defaultRoute);
  const std::vector<std::string> statuses = h.recorder.statuses();
  ASSERT_GE(statuses.size(), 2u);
  // Start reports "disconnected" before "connecting". The failed starts below show the first
  // without the second.
  EXPECT_EQ(statuses[0], "disconnected");
  EXPECT_EQ(statuses[1], "connecting");

  service.Stop();
  // Checks for exactly one signal, polled because the fake server may record it after Stop has
  // returned.
  EXPECT_TRUE(waitUntil([&] { return h.server.count("signal SIGTERM") == 1; }));
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] sent SIGTERM over management interface"));
  // The full history of the device: created once, removed once, and not recreated in between.
  EXPECT_EQ(h.os.tun.calls(), (std::vector<std::string>{"create Korvanta", "remove Korvanta"}));
  EXPECT_EQ(h.os.netConfig.findLink("Korvanta"), nullptr);
  // The size is tested first so that the element is not read from an empty list.
  EXPECT_TRUE(h.os.netConfig.routes(IpFamily::V4).size() == 1u &&
              h.os.netConfig.routes(IpFamily::V4)[0].interfaceIndex == h.eth0)
      << "only the physical default route stays";
  // Both files hold secrets, the profile with its keys and the password for the management port,
  // so neither may outlive the session.
  EXPECT_FALSE(h.os.fileStore.exists(h.profilePath()));
  EXPECT_FALSE(h.os.fileStore.exists(h.passwordPath()));
  EXPECT_EQ(h.recorder.statuses().back(), "disconnected");
}

TEST(OpenVpnServiceStart, ProfileWithoutDeviceLineGetsDevTunAndTheDefaultAddressWhenNoneIsGiven) {
  OpenVpnHarness h;
  OpenVpnService& service = h.make();
  TunOptions options = OpenVpnHarness::options();
  options.ipv4Address.clear();
  options.ipv4Prefix = 30;  // ignored along with the empty address

  ASSERT_TRUE(
      service.Start("client\n# dev tun\n;dev tun\n<ca>\nCERT\n</ca>\nremote 203.0.113.5", options))
      << service.LastError();
  EXPECT_EQ(h.text(h.profilePath()),
            "client\n# dev tun\n;dev tun\n<ca>\nCERT\n</ca>\nremote 203.0.113.5\ndev tun\n");
  const NetLink* device = h.os.netConfig.findLink("Korvanta");
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->addresses.size(), 1u);
  EXPECT_EQ(formatIp(device->addresses[0].address), "10.8.0.2");
  // The prefix belongs to the default address: 24 and not the 30 from the options, which made
  // sense just for the address that was cleared.
  EXPECT_EQ(device->addresses[0].prefixLength, 24);
  EXPECT_TRUE(h.recorder.hasLog("[vpn-tun] install ok on attempt 1 (adapter='Korvanta' 10.8.0.2)"));
}

// OpenVPN has already put the server's address on the device: the tunnel is built around
// it, so traffic leaves with the source address the server handed out.
TEST(OpenVpnServiceStart, AnAddressOpenVpnReceivedFromTheServerIsKept) {
  OpenVpnHarness h;
  // The device exists with an address before Start runs, which is the state OpenVPN would leave
  // behind. The setup has to find that address instead of adding its own.
  const std::uint32_t index = h.os.netConfig.createLink("Korvanta", "tun");
  h.os.netConfig.findLink(index)->addresses.push_back({IpAddress::v4(10, 8, 0, 6), 24});
  OpenVpnService& service = h.make();

  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()))
      << service.LastError();
  const NetLink* device = h.os.netConfig.findLink("Korvanta");
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->addresses.size(), 1u) << "no second address from the app's options";
  EXPECT_EQ(formatIp(device->addresses[0].address), "10.8.0.6");
  bool defaultThroughTunnel = false;
  for (const Route& route : h.os.netConfig.routes(IpFamily::V4)) {
    // A prefix of 0 is the plain default route and a prefix of 1 is half of a split one. Either
    // counts as sending everything through the tunnel, while a /24 or a /32 does not.
    if (route.interfaceIndex != device->index || route.prefixLength > 1) continue;
    defaultThroughTunnel = true;
    if (route.gateway) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(formatIp(*route.gateway).rfind("10.8.0.", 0), 0u);
    }
  }
  EXPECT_TRUE(defaultThroughTunnel);
  EXPECT_TRUE(h.recorder.hasLog(
      "[vpn-tun] using the address openvpn received from the server: 10.8.0.6/24 (instead of "
      "172.19.0.1/30)"));
  service.Stop();
}

// ---- the route to the server ------------------------------------------------------

// The profile lists several remotes (one of them the tunnel's own DNS server); only the
// one OpenVPN reports it connected to is pinned outside the tunnel.
TEST(OpenVpnServerPin, OnlyTheServerOpenVpnReportsIsPinned) {
  OpenVpnHarness h;
  h.serveManagement();
  h.server.announceConnected();  // names 203.0.113.5
  OpenVpnService& service = h.make();
  // Four remotes in all, one of them a name and one inside a connection block. Three must leave no
  // trace in the routing table.
  const std::string profile =
      "client\nremote 1.1.1.1 53\nremote vpn.example 1194\nremote 203.0.113.5 1194\n"
      "<connection>\nremote 198.51.100.4\n</connection>\n<ca>\nCERT\n</ca>\n";

  ASSERT_TRUE(service.Start(profile, OpenVpnHarness::options())) << service.LastError();
  std::vector<std::string> hostRoutes;
  // A prefix of 32 singles out host routes, leaving the default and network routes out of the
  // comparison.
  for (const Route& route : h.os.netConfig.routes(IpFamily::V4))
    if (route.prefixLength == 32) hostRoutes.push_back(formatIp(route.destination));
  EXPECT_EQ(hostRoutes, std::vector<std::string>{"203.0.113.5"});
  // Looking up vpn.example on the host would also be wasted work, as the address to pin comes from
  // the connection report.
  EXPECT_TRUE(h.os.nameResolver.calls().empty()) << "OpenVPN resolves its remotes itself";
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] openvpn connected to server 203.0.113.5"));
  service.Stop();
}

TEST(OpenVpnServerPin, ThePinFollowsOpenVpnToAnotherServer) {
  OpenVpnHarness h;
  h.serveManagement();
  h.server.announceConnected();
  OpenVpnService& service = h.make();
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));

  // A reconnect, to the next remote of the profile.
  h.server.announce(">STATE:1700000100,CONNECTED,SUCCESS,10.8.0.2,198.51.100.9,1194,,\r\n");
  // Reads the routing table anew on each call, which is what lets it be polled below.
  const auto pinned = [&](const char* address) {
    for (const Route& route : h.os.netConfig.routes(IpFamily::V4))
      if (route.prefixLength == 32 && formatIp(route.destination) == address) return true;
    return false;
  };
  // The new report is handled while the service is running, with no further call to it, so the
  // test has to wait for the result.
  ASSERT_TRUE(waitUntil([&] { return pinned("198.51.100.9"); }));
  // Checked once without waiting: by the time the new pin is visible, the old one must be gone.
  EXPECT_FALSE(pinned("203.0.113.5"));
  service.Stop();
  // Stop has to remove the current pin, not the one from the start.
  EXPECT_FALSE(pinned("198.51.100.9"));
}

// The server is the address put in the connection report, and use is the phrase that must explain
// the refusal in the error text.
struct OwnAddressCase {
  const char* name;
  const char* server;
  const char* use;
};

class OpenVpnOwnAddressTest : public ::testing::TestWithParam<OwnAddressCase> {};

// A server at an address the tunnel itself uses could only be reached around the
// tunnel: such a start fails and leaves nothing behind.
TEST_P(OpenVpnOwnAddressTest, AServerTheTunnelUsesItselfIsRefused) {
  const OwnAddressCase& c = GetParam();
  OpenVpnHarness h;
  h.serveManagement();
  // In this report the field after SUCCESS is the local tunnel address and the next one is the
  // server's. That second field is what each case varies.
  h.server.announce(std::string(">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,") + c.server +
                    ",53,,\r\n");
  OpenVpnService& service = h.make();
  EXPECT_FALSE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  EXPECT_EQ(service.LastError(), std::string("the profile's server ") + c.server + " is " + c.use +
                                     ": its packets would have to leave through the tunnel itself");
  // The server becomes known after OpenVPN is running, so this refusal comes late and has to undo
  // the device, the routes and the written profile.
  EXPECT_FALSE(h.os.tun.exists("Korvanta"));
  ASSERT_EQ(h.os.netConfig.routes(IpFamily::V4).size(), 1u) << "only the physical default route";
  EXPECT_FALSE(h.os.fileStore.exists(h.profilePath()));
  // Exactly one signal: the failing start ends OpenVPN through the management port and does not
  // ask twice.
  EXPECT_EQ(h.server.count("signal SIGTERM"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, OpenVpnOwnAddressTest,
    ::testing::Values(OwnAddressCase{"DnsServer", "1.1.1.1", "the tunnel's DNS server"},
                      OwnAddressCase{"TunnelNetwork", "172.19.0.2",
                                     "inside the tunnel's own network 172.19.0.1/30"}),
    [](const ::testing::TestParamInfo<OwnAddressCase>& info) { return info.param.name; });

TEST(OpenVpnServiceStart, SuccessiveStartsTakeTheNextManagementPort) {
  OpenVpnHarness h;
  h.settings.managementPorts = nullptr;  // the process-wide counter
  OpenVpnService& service = h.make();
  std::vector<int> ports;
  // There is no Stop between the rounds, so a start on a running service has to succeed as well.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
    ports.push_back(h.lastPort().value_or(0));
  }
  // Each port is compared with the one before it, not with a fixed number, since other tests in
  // the same process advance the shared counter. After kLastPort the sequence goes back to
  // kFirstPort.
  for (std::size_t i = 1; i < ports.size(); ++i) {
    const int expected = ports[i - 1] == ManagementPortCounter::kLastPort
                             ? ManagementPortCounter::kFirstPort
                             : ports[i - 1] + 1;
    EXPECT_EQ(ports[i], expected);
  }
  for (int port : ports) {
    EXPECT_GE(port, ManagementPortCounter::kFirstPort);
    EXPECT_LE(port, ManagementPortCounter::kLastPort);
  }
}

// Stop must be harmless without a start: the status is reported once, and no device or process is
// touched.
TEST(OpenVpnServiceStop, OnAnIdleBackendOnlyReportsDisconnected) {
  OpenVpnHarness h;
  OpenVpnService& service = h.make();
  service.Stop();
  EXPECT_EQ(h.recorder.statuses(), std::vector<std::string>{"disconnected"});
  EXPECT_TRUE(h.os.tun.calls().empty());
  EXPECT_TRUE(h.os.launcher.specs().empty());
}

TEST(OpenVpnServiceStop, EndsAnOpenVpnThatIgnoresTheManagementSignal) {
  OpenVpnHarness h;
  // No management server is set up in this test, so the polite signal gets no reaction and Stop
  // has to fall back on the process itself.
  OpenVpnService& service = h.make();
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  const auto child = h.os.launcher.lastChild();
  service.Stop();
  // One terminate call on the child, which together with the closed output shows that the process
  // was really given up and not just forgotten.
  EXPECT_EQ(child->terminateCount(), 1);
  EXPECT_TRUE(child->outputClosed());
  EXPECT_TRUE(h.recorder.hasLog(
      "[openvpn] graceful shutdown timed out; forcing kill (SIGTERM, then SIGKILL)"));
}

// ---- the device type -------------------------------------------------------------

struct DeviceCase {
  const char* name;
  // Goes in front of a fixed remainder, so its device lines are the first ones in the profile.
  const char* profile;
  const char* refusedDevice;  // nullptr: the start goes on
};

class OpenVpnDeviceTest : public ::testing::TestWithParam<DeviceCase> {};

// A tap profile must be refused before anything is touched: no process, no device and no profile
// on disk. The remaining cases have to start normally.
TEST_P(OpenVpnDeviceTest, OnlyLayerThreeProfilesStart) {
  const DeviceCase& c = GetParam();
  OpenVpnHarness h;
  OpenVpnService& service = h.make();
  const bool started =
      service.Start(std::string(c.profile) + "\nclient\n<ca>\nCERT\n</ca>\n", OpenVpnHarness::options());
  if (c.refusedDevice == nullptr) {
    EXPECT_TRUE(started) << service.LastError();
    return;
  }
  EXPECT_FALSE(started);
  // Built by the same text function the core uses, so this checks the choice of message and the
  // device named in it, not the wording.
  const std::string expected = core_text::Layer2Profile(c.refusedDevice);
  EXPECT_EQ(service.LastError(), expected);
  // The error kept for the caller and the line in the log must be the same text.
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] " + expected));
  EXPECT_TRUE(h.os.launcher.specs().empty());
  EXPECT_TRUE(h.os.tun.calls().empty());
  EXPECT_FALSE(h.os.fileStore.exists(h.profilePath()));
}

// "dev tun0" does not settle the type, so the tap line after it is found and refused. In
// TunBeforeTap the first line is an exact match and settles it, so the later tap has no effect.
INSTANTIATE_TEST_SUITE_P(
    Profiles, OpenVpnDeviceTest,
    ::testing::Values(DeviceCase{"DevTap", "client\ndev tap\n", "tap"},
                      DeviceCase{"TunZeroThenTap", "dev tun0\nremote x\n  dev\ttap  \r\n", "tap"},
                      DeviceCase{"UpperCaseTun", "DEV TUN\n", nullptr},
                      DeviceCase{"TunBeforeTap", "dev tun\ndev tap\n", nullptr},
                      DeviceCase{"CommentedTap", "# dev tap\n; dev tap\n", nullptr},
                      DeviceCase{"DevTypeIsNoDeviceLine", "dev-type tap\n", nullptr}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.name; });

// ---- failures before OpenVPN runs ----------------------------------------------------

struct FailureCase {
  const char* name;
  // Runs before the service is made, so it may change settings as well as the fakes.
  std::function<void(OpenVpnHarness&)> arrange;
  // A function and not a string, because several texts contain paths that are known once arrange
  // has changed the settings.
  std::function<std::string(const OpenVpnHarness&)> error;
  bool spawned;
};

class OpenVpnStartFailureTest : public ::testing::TestWithParam<FailureCase> {};

// One profile and one set of options for all cases, so whatever arrange broke is the sole cause of
// the failure.
TEST_P(OpenVpnStartFailureTest, FailsWithItsText) {
  const FailureCase& c = GetParam();
  OpenVpnHarness h;
  c.arrange(h);
  OpenVpnService& service = h.make();
  EXPECT_FALSE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));

  EXPECT_EQ(service.LastError(), c.error(h));
  // Rows with spawned set to false expect a count of 0. That includes SpawnRefused, so a refused
  // attempt does not count as a run.
  EXPECT_EQ(h.os.launcher.runSpawnCount(), c.spawned ? 1u : 0u);
  // No log path is offered after a failed start, as the caller would open a log that says nothing
  // about it.
  EXPECT_EQ(service.LogPath(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OpenVpnStartFailureTest,
    ::testing::Values(
        FailureCase{"ProfileNotWritable",
                    [](OpenVpnHarness& h) {
                      // A file where the private folder's parent should be.
                      h.os.fileStore.addFile(vpn_test::kInMemoryRoot / "blocker");
                      // A folder cannot be created below a regular file, so writing the profile
                      // fails without an injected error.
                      h.settings.privateFolder = vpn_test::kInMemoryRoot / "blocker" / "private";
                    },
                    [](const OpenVpnHarness& h) {
                      return "cannot write ovpn config to " + h.profilePath().string();
                    },
                    false},
        FailureCase{"ManagementPasswordNotWritable",
                    [](OpenVpnHarness& h) {
                      // Fails the password file alone. The profile is written to another path, so
                      // the start gets past that step first.
                      h.os.fileStore.failWrites(h.passwordPath(), SysStatus::fromErrno(ENOSPC));
                    },
                    [](const OpenVpnHarness& h) {
                      return "cannot write the management password file to " +
                             h.passwordPath().string();
                    },
                    false},
        FailureCase{"CoreFolderNotRegistered",
                    [](OpenVpnHarness& h) { h.settings.coreFolder.clear(); },
                    [](const OpenVpnHarness&) { return std::string("openvpn exe dir not registered"); },
                    false},
        FailureCase{"CoreMissing", [](OpenVpnHarness& h) { h.os.fileStore.remove(h.corePath()); },
                    [](const OpenVpnHarness& h) { return core_text::OpenVpnMissing(h.corePath()); },
                    false},
        FailureCase{"TunDriverMissing",
                    [](OpenVpnHarness& h) { h.os.fileStore.remove(h.settings.tunDevice); },
                    [](const OpenVpnHarness& h) {
                      // The driver is judged by its device node, which arrange removed. The
                      // message names the path that was looked for.
                      return core_text::TunDriverMissingOnStart(h.settings.tunDevice);
                    },
                    false},
        FailureCase{"AdapterRefused",
                    [](OpenVpnHarness& h) { h.os.tun.failNextCreate(SysStatus::fromErrno(EPERM)); },
                    // The adapter's own reason, whole, inside the driver's sentence.
                    [](const OpenVpnHarness&) {
                      // Two texts are nested: the inner one gives the device and the errno, and
                      // the outer one is what the start reports.
                      return core_text::AdapterCreateFailed(core_text::TunDeviceCreateFailed(
                          "Korvanta", SysStatus::fromErrno(EPERM)));
                    },
                    false},
        FailureCase{
            "SpawnRefused",
            [](OpenVpnHarness& h) { h.os.launcher.refuseSpawns(SysStatus::fromErrno(EACCES)); },
            [](const OpenVpnHarness& h) {
              // The program's path and the system's reason both go into the text, so a permission
              // problem on the binary can be told from a missing one.
              return core_text::SpawnFailed(h.corePath(), SysStatus::fromErrno(EACCES));
            },
            false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// ---- OpenVPN ending at once ----------------------------------------------------------

TEST(OpenVpnServiceStart, ImmediateExitNamesTheCodeAndTheEndOfTheLog) {
  OpenVpnHarness h;
  // What OpenVPN prints before it opens its log: an options error.
  h.os.launcher.setScript(
      {.outputChunks = {"Options error: Unrecognized option in client.ovpn:2\r\n",
                        "Use --help for more information.\n"},
       .exitAfterMs = 0,
       .exitCode = 1});
  OpenVpnService& service = h.make();
  EXPECT_FALSE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  // The tail is made from the two printed lines: the line ends are cut, the carriage return
  // included, and the rest is joined with " | ".
  const std::string expected =
      "openvpn exited immediately (code 1) — check openvpn.log for the cause: Options error: "
      "Unrecognized option in client.ovpn:2 | Use --help for more information.";
  EXPECT_EQ(service.LastError(), expected);
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] " + expected));
  // Output lines are also forwarded to the log one by one, not just as part of the joined error.
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] Use --help for more information."));
  // The process ended before opening its log, so this text can be in the file only because the
  // host wrote the captured output there.
  EXPECT_TRUE(contains(h.text(h.logPath()), "Options error"));
  EXPECT_EQ(service.LogPath(), "");
  // The failed start leaves no device and no file with the node's keys.
  EXPECT_EQ(h.os.tun.calls(), (std::vector<std::string>{"create Korvanta", "remove Korvanta"}));
  // The history above shows the removal was asked for; this shows it took effect.
  EXPECT_FALSE(h.os.tun.exists("Korvanta"));
  EXPECT_FALSE(h.os.fileStore.exists(h.profilePath()));
  EXPECT_FALSE(h.os.fileStore.exists(h.passwordPath()));
}

// Whatever OpenVPN printed before it ended is kept, a last line without a line feed too.
TEST(OpenVpnServiceStart, ImmediateExitKeepsAnUnterminatedLastLine) {
  OpenVpnHarness h;
  // The second chunk has no line feed. A reader that hands on complete lines alone would lose it
  // when the output closes.
  h.os.launcher.setScript({.outputChunks = {"Options error: --dev tun\n", "Use --help"},
                           .exitAfterMs = 0,
                           .exitCode = 1});
  OpenVpnService& service = h.make();
  EXPECT_FALSE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] Options error: --dev tun"));
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] Use --help"));
  // The file holds the output as it came, with no line feed added at the end, whereas the log and
  // the error text work with separate lines.
  EXPECT_EQ(h.text(h.logPath()), "Options error: --dev tun\nUse --help");
  EXPECT_TRUE(contains(service.LastError(), ": Options error: --dev tun | Use --help"))
      << service.LastError();
}

TEST(OpenVpnServiceStart, ImmediateExitWithoutAnyLogHasNoTail) {
  OpenVpnHarness h;
  // A log from an earlier run says nothing about this one.
  h.os.fileStore.addFile(h.logPath(), "Options error: from an earlier run\n");
  // No output at all: the script sets just the exit, so any tail in the message would have to come
  // from the old log.
  h.os.launcher.setScript({.exitAfterMs = 0, .exitCode = 1});
  OpenVpnService& service = h.make();
  EXPECT_FALSE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  // Compared whole, since the point is that nothing follows "cause", not even the colon that would
  // introduce a tail.
  EXPECT_EQ(service.LastError(),
            "openvpn exited immediately (code 1) — check openvpn.log for the cause");
}

TEST(OpenVpnServiceStart, AProfileWaitingForAPasswordFailsTheStart) {
  OpenVpnHarness h;
  // Sent once the management login is through, so the prompt arrives during the start, while the
  // service is still waiting on OpenVPN.
  h.server.sendAfterLogin(">PASSWORD:Need 'Private Key' password\r\n");
  h.serveManagement();
  OpenVpnService& service = h.make();
  // Taken before Start, so the later comparison shows that the routing table came through
  // untouched.
  const std::size_t routesBefore = h.os.netConfig.routes(IpFamily::V4).size();
  EXPECT_FALSE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  // The name in quotes is taken from the prompt, so the user learns which password is meant.
  EXPECT_EQ(service.LastError(),
            "openvpn asks for the profile's 'Private Key' password, which Korvanta cannot "
            "supply; use a profile that needs none");
  // Ended through the management interface, before any network change.
  EXPECT_EQ(h.server.count("signal SIGTERM"), 1u);
  EXPECT_EQ(h.os.netConfig.routes(IpFamily::V4).size(), routesBefore);
  // The install step logs this as it begins, so its absence proves that the prompt stopped the
  // start earlier.
  EXPECT_FALSE(h.recorder.hasLog("[vpn-tun] TUN: resolving adapter"));
  EXPECT_FALSE(h.os.tun.exists("Korvanta"));
  EXPECT_FALSE(h.os.fileStore.exists(h.passwordPath()));
  // Reported once at the beginning and once when the failed start is cleaned up, with no
  // "connecting" in between.
  EXPECT_EQ(h.recorder.statuses(), (std::vector<std::string>{"disconnected", "disconnected"}));
}

// ---- installing the tunnel network -----------------------------------------------------

TEST(OpenVpnServiceInstall, RetriesAnUnlistedDeviceTwentyFiveTimesThenStops) {
  OpenVpnHarness h;
  // Creating the device still works, but looking it up afterwards finds nothing, the kind of
  // failure that is worth retrying.
  h.os.tun.setListed(false);
  OpenVpnService& service = h.make();
  EXPECT_FALSE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));

  EXPECT_EQ(h.recorder.countLogs("[vpn-tun] TUN: resolving adapter 'Korvanta'"), 25u);
  // The space and the colon around "failed" keep attempts 10 to 19 from matching, so this counts
  // the first attempt alone.
  EXPECT_EQ(h.recorder.countLogs("[vpn-tun] attempt 1 failed: "), 1u);
  const std::string error = service.LastError();
  // Only the beginning is fixed, and further detail may follow. The whole text is then expected
  // unchanged in the log.
  EXPECT_EQ(error.rfind(
                "tun network setup failed for adapter 'Korvanta': adapter 'Korvanta' not found", 0),
            0u)
      << error;
  EXPECT_TRUE(h.recorder.hasLog("[openvpn] InstallWintunRoute failed: " + error));
  // The failure stopped everything at once.
  ASSERT_NE(h.os.launcher.lastChild(), nullptr) << "openvpn was never started";
  // A single terminate and, below, a single removal: the cleanup runs once, after the last
  // attempt, and not once per attempt.
  EXPECT_EQ(h.os.launcher.lastChild()->terminateCount(), 1);
  EXPECT_EQ(countOf(h.os.tun.calls(), "remove Korvanta"), 1u);
  EXPECT_FALSE(h.os.fileStore.exists(h.profilePath()));
  EXPECT_EQ(h.recorder.statuses(), (std::vector<std::string>{"disconnected", "disconnected"}));
}

TEST(OpenVpnServiceInstall, WaitsForOpenVpnToOpenTheDevice) {
  OpenVpnHarness h;
  // Until OpenVPN has the device open, it has no carrier and takes no route.
  for (int i = 0; i < 3; ++i)
    h.os.netConfig.failNext(FakeNetworkConfig::Operation::AddRoute,
                            SysStatus::fromErrno(ENETDOWN));
  OpenVpnService& service = h.make();
  // Three refused routes must not end the start. A down device counts as not ready yet, so the
  // install is tried again until the routes go in.
  ASSERT_TRUE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()))
      << service.LastError();
  EXPECT_TRUE(h.recorder.hasLog("[vpn-tun] attempt 1 failed: add route"));
  EXPECT_TRUE(h.recorder.hasLog("(errno " + std::to_string(ENETDOWN) + ": "));
  EXPECT_TRUE(h.recorder.hasLog("[vpn-tun] install ok on attempt "));
  // The space after the 1 keeps "attempt 10" and the like from matching. Which later attempt
  // succeeds is left open, since one attempt may use up more than one of the three failures.
  EXPECT_FALSE(h.recorder.hasLog("[vpn-tun] install ok on attempt 1 "));
  service.Stop();
}

// No server answers: OpenVPN never opens the device and never reports a server, and
// the start says so instead of naming the route the closed device refused.
TEST(OpenVpnServiceInstall, NoServerAnsweringIsSaidPlainly) {
  OpenVpnHarness h;
  // Every route is refused for the whole test, so the retries run out. No management server is set
  // up either, so no connection is ever reported, and that selects the message below.
  h.os.netConfig.failAlways(FakeNetworkConfig::Operation::AddRoute, SysStatus::fromErrno(ENETDOWN));
  OpenVpnService& service = h.make();
  EXPECT_FALSE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  EXPECT_EQ(service.LastError(),
            "openvpn connected to none of the profile's servers — check openvpn.log for the "
            "cause");
  EXPECT_FALSE(h.os.tun.exists("Korvanta"));
  // What remains is the default route that was there before the start.
  EXPECT_EQ(h.os.netConfig.routes(IpFamily::V4).size(), 1u);
}

TEST(OpenVpnServiceInstall, AnyOtherFailureEndsAfterTheFirstAttempt) {
  OpenVpnHarness h;
  // A refused permission will not go away by waiting, unlike an unlisted device or a down one, so
  // it must end the install at once.
  h.os.netConfig.failNext(FakeNetworkConfig::Operation::SetLinkDns, SysStatus::fromErrno(EPERM));
  OpenVpnService& service = h.make();
  EXPECT_FALSE(service.Start(OpenVpnHarness::kProfile, OpenVpnHarness::options()));
  // This line is logged once per attempt, so a count of 1 means there was no retry.
  EXPECT_EQ(h.recorder.countLogs("[vpn-tun] TUN: resolving adapter 'Korvanta'"), 1u);
  // The step that failed is named together with the errno and its text, inside the same sentence
  // that the unlisted device gets.
  EXPECT_EQ(service.LastError(),
            "tun network setup failed for adapter 'Korvanta': set link DNS failed (errno 1: "
            "Operation not permitted)");
  // The server route went with the rest.
  EXPECT_EQ(h.os.netConfig.routes(IpFamily::V4).size(), 1u);
}

}  // namespace
}  // namespace korvanta
