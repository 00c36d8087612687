#pragma once

// An XrayService on the in-memory OS layer, the core file in place, shrunk timings and
// every callback recorded.

#include <memory>

#include "runner/net/tun_network.h"
#include "runner/platform/core_texts.h"
#include "runner/vpn/xray_service.h"
#include "tests/unit/host/vpn/vpn_test_support.h"

namespace korvanta::vpn_test {

struct XrayHarness {
  InMemoryOs os;
  XrayServiceSettings settings;
  CallbackRecorder recorder;
  std::unique_ptr<XrayService> service;

  XrayHarness() {
    settings.coreFolder = kInMemoryRoot / "core";
    settings.privateFolder = kInMemoryRoot / "private";
    settings.probeHost = "probe.example";
    settings.timings = fastTimings();
    // Health probes stay quiet unless a test scripts them: the first one fails and the
    // next would come only after the never-ending pause.
    settings.timings.fastProbePeriodMs = kNever;
    settings.timings.healthPeriodMs = kNever;
    os.nameResolver.setDefault(false);
    os.fileStore.addFile(corePath(), "core");
  }

  XrayService& make() {
    service = std::make_unique<XrayService>(os, settings);
    recorder.attach(*service);
    return *service;
  }

  // The tunnel device as the core leaves it: up, with the gateway addresses of options().
  std::uint32_t addDevice(const std::string& name = "korvanta") {
    const std::uint32_t index = addBareDevice(name);
    const TunOptions gateway = options();
    os.netConfig.findLink(index)->addresses = {
        {*ParseIpAddress(gateway.ipv4Address), gateway.ipv4Prefix},
        {*ParseIpAddress(gateway.ipv6Address), gateway.ipv6Prefix}};
    return index;
  }
  // Up, but the core has not given it its addresses yet.
  std::uint32_t addBareDevice(const std::string& name = "korvanta") {
    return os.netConfig.createLink(name, "tun");
  }

  static TunOptions options() {
    TunOptions options;
    options.adapterName = "korvanta";
    options.ipv4Address = "172.19.0.1";
    options.ipv4Prefix = 30;
    options.ipv6Address = "fd00:1234::1";
    options.ipv6Prefix = 64;
    options.dnsServers = {"1.1.1.1", "8.8.8.8"};
    return options;
  }

  std::filesystem::path corePath() const { return settings.coreFolder / kXrayCoreFileName; }
  std::filesystem::path configPath() const { return settings.privateFolder / "xray_config.json"; }
  std::filesystem::path logPath() const { return settings.privateFolder / "xray.log"; }
  std::filesystem::path startLogPath() const { return settings.privateFolder / "vpn_start.log"; }
  // What the service wrote there; "" for a file it never made.
  std::string text(const std::filesystem::path& file) const {
    return os.fileStore.content(file).value_or(std::string());
  }
};

}  // namespace korvanta::vpn_test
