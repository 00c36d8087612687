#pragma once

// An OpenVpnService on the in-memory OS layer: the core and the tun driver in place, a physical link eth0 (192.168.1.20/24, default
// route via 192.168.1.1), shrunk timings and every callback recorded. The ping check
// answers. Management goes to a loopback port of the harness's own that was free when
// it was made (so test programs running side by side never meet), where nobody listens
// unless the test calls serveManagement().

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runner/platform/core_texts.h"
#include "runner/vpn/openvpn_management_port.h"
#include "runner/vpn/openvpn_service.h"
#include "tests/support/test_sockets.h"
#include "tests/unit/host/vpn/fake_management_server.h"
#include "tests/unit/host/vpn/vpn_test_support.h"

namespace korvanta::vpn_test {

inline OpenVpnTimings fastOpenVpnTimings() {
  OpenVpnTimings t;
  t.installRetryMs = 1;
  t.installMaxAttempts = 25;
  t.serverReportMs = 300;
  t.managementConnectAttempts = 3;
  t.managementRetryMs = 1;
  t.managementGreetingMs = 5000;
  t.managementReplyMs = 1000;
  t.monitorPeriodMs = 5;
  t.heartbeatMs = 20;
  t.exitReportRepeatMs = 40;
  t.pingGraceMs = 0;
  t.pingPeriodMs = kNever;
  t.pingTimeoutMs = 3000;
  t.outputReadTimeoutMs = 5;
  t.outputErrorRetryMs = 2;
  t.stopGraceMs = 20;
  t.killWaitMs = 10;
  return t;
}

using test_support::unusedLoopbackPort;

struct OpenVpnHarness {
  static constexpr const char* kProfile =
      "client\nremote 203.0.113.5 1194\ndev tun\n<ca>\nCERT DATA\n</ca>\n";

  InMemoryOs os;
  OpenVpnServiceSettings settings;
  CallbackRecorder recorder;
  std::unique_ptr<OpenVpnService> service;
  std::uint32_t eth0 = 0;
  const std::uint16_t managementPort = unusedLoopbackPort();
  ManagementPortCounter ports{managementPort, managementPort};

  OpenVpnHarness() {
    settings.managementPorts = &ports;
    settings.coreFolder = kInMemoryRoot / "core";
    settings.tunDevice = kInMemoryRoot / "dev" / "net" / "tun";
    settings.privateFolder = kInMemoryRoot / "private";
    settings.pingTarget = "192.0.2.7";
    settings.timings = fastOpenVpnTimings();
    os.fileStore.addFile(corePath(), "core");
    os.fileStore.addFile(settings.tunDevice);
    os.nameResolver.setDefault(false);

    NetLink link;
    link.name = "eth0";
    link.description = "Intel Ethernet";
    link.up = true;
    link.hasDevice = true;
    link.addresses = {{IpAddress::v4(192, 168, 1, 20), 24}};
    eth0 = os.netConfig.createLink(link);
    os.netConfig.insertRoute(
        FakeNetworkConfig::defaultRouteV4(eth0, IpAddress::v4(192, 168, 1, 1), 100));
  }

  ~OpenVpnHarness() {
    service.reset();
    server.close();
  }

  OpenVpnService& make() {
    service = std::make_unique<OpenVpnService>(os, settings);
    recorder.attach(*service);
    return *service;
  }

  // Serves the management port (one connection: one start).
  void serveManagement() {
    server.listen(managementPort, [this] { return text(passwordPath()); });
  }

  static TunOptions options() {
    TunOptions options;
    options.adapterName = "korvanta";  // OpenVPN's device has its own fixed name
    options.ipv4Address = "172.19.0.1";
    options.ipv4Prefix = 30;
    options.dnsServers = {"1.1.1.1"};
    return options;
  }

  std::filesystem::path corePath() const { return settings.coreFolder / kOpenVpnCoreFileName; }
  std::filesystem::path profilePath() const { return settings.privateFolder / "client.ovpn"; }
  std::filesystem::path logPath() const { return settings.privateFolder / "openvpn.log"; }
  std::filesystem::path passwordPath() const {
    return settings.privateFolder / "openvpn_management.pw";
  }
  // What is in that file; "" for a file that is not there.
  std::string text(const std::filesystem::path& file) const {
    return os.fileStore.content(file).value_or(std::string());
  }

  // The management port of the last spawn, read from its arguments.
  std::optional<int> lastPort() const {
    const auto specs = os.launcher.specs();
    if (specs.empty()) return std::nullopt;
    const auto& args = specs.back().arguments;
    for (std::size_t i = 0; i + 2 < args.size(); ++i) {
      if (args[i] == "--management") return std::stoi(args[i + 2]);
    }
    return std::nullopt;
  }

  FakeManagementServer server;
};

}  // namespace korvanta::vpn_test
