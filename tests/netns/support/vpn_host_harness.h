#pragma once
// The host's VPN service on the real Linux layer, inside a network namespace of its own,
// with the stand-in Xray core, driven over the real channels from an app-side client.
// Both channel ends run on the calling thread (the "window thread"): every wait pumps it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/data/models/app_settings.h"
#include "app/vpn/channel_values.h"
#include "app/vpn/connect_plan.h"
#include "app/vpn/protocols/protocol_parser.h"
#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/task_runner.h"
#include "runner/platform/os_services.h"
#include "runner/vpn/vpn_host.h"
#include "tests/netns/support/network_namespace.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace korvanta::test {

using test_support::TempDir;
using test_support::readFile;
using test_support::writeFile;
using Clock = std::chrono::steady_clock;

inline std::filesystem::path standInCore() {
  return std::filesystem::path(KORVANTA_BINARY_DIR) / "tools" / "xray-standin";
}

// A Trojan node on the far side of the namespace's physical link; its configuration is
// what the connect button builds.
inline app::ConnectPlan standardPlan(const std::string& outboundInterface = "uplink0") {
  const auto server = app::ProtocolParser::parseSingle(
      "trojan://secret@10.200.0.1:443?security=tls&sni=node.example.test#test-node");
  if (!server) throw std::runtime_error("test link did not parse");
  app::AppSettings settings;
  return app::buildConnectPlan(server->protocol, server->outbound, settings, outboundInterface);
}

class VpnHostHarness {
 public:
  static constexpr const char* kProbeHost = "probe.korvanta.test";
  static constexpr const char* kOriginalResolvConf = "nameserver 192.0.2.53\n";

  explicit VpnHostHarness(std::vector<std::pair<std::string, std::string>> coreEnv = {})
      : folders_("korvanta-netns-") {
    resolvConf_ = folders_ / "resolv.conf";
    writeFile(resolvConf_, kOriginalResolvConf);
    privateFolder_ = folders_ / "private";
    coreFolder_ = folders_ / "core";
    std::filesystem::create_directories(coreFolder_);
    writeCoreWrapper(coreEnv);

    entry_ = std::make_unique<ScopedNamespaceEntry>(ns_);
    SystemServiceSettings system;
    system.stateFolder = privateFolder_;
    system.resolvConfPath = resolvConf_;
    os_ = createSystemServices(system);

    VpnHostSettings settings;
    settings.xrayCoreFolder = coreFolder_;
    settings.openVpnCoreFolder = coreFolder_;
    settings.privateFolder = privateFolder_;
    settings.probeHost = kProbeHost;
    window_ = std::make_shared<QueuedTaskRunner>();
    messengers_ = InProcessMessenger::createPair(window_, window_);
    host_ = std::make_unique<VpnHost>(*os_, window_, settings);
    host_->RegisterVpnChannels(*messengers_.host);

    vpn_ = std::make_unique<MethodChannel>(*messengers_.app, VpnHost::kMethodChannel);
    events_ = std::make_unique<EventChannel>(*messengers_.app, VpnHost::kEventChannel);
    EventCallbacks callbacks;
    callbacks.onEvent = [this](const EncodableValue& event) {
      if (event.isMap()) received_.push_back(event.asMap());
    };
    events_->listen({}, std::move(callbacks));
    pump();
  }

  ~VpnHostHarness() {
    host_.reset();
    events_.reset();
    vpn_.reset();
    messengers_ = {};
    os_.reset();
    entry_.reset();
  }

  NetworkNamespace& ns() { return ns_; }
  const std::filesystem::path& privateFolder() const { return privateFolder_; }
  const std::filesystem::path& resolvConf() const { return resolvConf_; }

  // Runs what is queued on the window thread.
  void pump() { window_->runUntilIdle(); }

  // Invokes a method and pumps until its reply arrives.
  MethodReply call(const std::string& method, const EncodableValue& arguments = {},
                   std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    std::optional<MethodReply> reply;
    vpn_->invokeMethod(method, arguments, [&](const MethodReply& r) { reply = r; });
    if (!waitUntil([&] { return reply.has_value(); }, limit))
      throw std::runtime_error(method + ": no reply");
    return *reply;
  }

  // The "startVpn" request the app sends for the standard plan.
  EncodableValue startArguments(const app::ConnectPlan& plan) const {
    EncodableMap arguments;
    arguments.emplace("config", plan.config);
    arguments.emplace("serverId", std::string("node-1"));
    arguments.emplace("inboundTag", std::string("tun-in"));
    arguments.emplace("options", app::toEncodable(plan.options));
    return EncodableValue(std::move(arguments));
  }

  // Pumps until `done` holds or `limit` passes; true when it holds.
  bool waitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto deadline = Clock::now() + limit;
    while (true) {
      pump();
      if (done()) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Every state event received so far as "status" or "status: error".
  std::vector<std::string> states() const {
    std::vector<std::string> out;
    for (const auto& event : received_) {
      if (stringAt(event, "type") != "state") continue;
      const std::string error = stringAt(event, "error");
      out.push_back(stringAt(event, "status") + (error.empty() ? "" : ": " + error));
    }
    return out;
  }
  std::vector<std::string> logLines() const {
    std::vector<std::string> out;
    for (const auto& event : received_)
      if (stringAt(event, "type") == "log") out.push_back(stringAt(event, "line"));
    return out;
  }
  bool waitForState(const std::string& prefix,
                    std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return waitUntil(
        [&] {
          for (const auto& state : states())
            if (state.rfind(prefix, 0) == 0) return true;
          return false;
        },
        limit);
  }
  void clearEvents() { received_.clear(); }

 private:
  static std::string stringAt(const EncodableMap& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->second.isString() ? it->second.asString() : std::string();
  }

  // The host runs "xray" from the core folder; a small script stands in for the file a
  // user would place there, so a test can hand the stand-in its environment.
  void writeCoreWrapper(const std::vector<std::pair<std::string, std::string>>& env) {
    std::string script = "#!/bin/sh\n";
    for (const auto& [name, value] : env) script += "export " + name + "='" + value + "'\n";
    script += "exec '" + standInCore().string() + "' \"$@\"\n";
    const auto core = coreFolder_ / "xray";
    writeFile(core, script);
    std::filesystem::permissions(core, std::filesystem::perms::owner_all);
  }

  TempDir folders_;
  NetworkNamespace ns_;
  std::filesystem::path resolvConf_;
  std::filesystem::path privateFolder_;
  std::filesystem::path coreFolder_;
  std::unique_ptr<ScopedNamespaceEntry> entry_;
  std::unique_ptr<OsServices> os_;
  std::shared_ptr<QueuedTaskRunner> window_;
  InProcessMessenger::Pair messengers_;
  std::unique_ptr<VpnHost> host_;
  std::unique_ptr<MethodChannel> vpn_;
  std::unique_ptr<EventChannel> events_;
  std::vector<EncodableMap> received_;
};

}  // namespace korvanta::test
