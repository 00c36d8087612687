#pragma once
// The host's VPN service on the real Linux layer, inside a network namespace of its own,
// with the stand-in Xray core, driven over the real channels from an app-side client.
// Both channel ends run on the calling thread (the "window thread"): every wait pumps it.
#include <algorithm>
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

#include "app/base/models/app_settings.h"
#include "app/base/protocols/protocol_parser.h"
#include "app/base/vpn/channel_values.h"
#include "app/base/vpn/connect_plan.h"
#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/task_runner.h"
#include "runner/vpn/vpn_host.h"
#include "tests/netns/support/host_sandbox.h"
#include "tests/support/scoped_env.h"

namespace korvanta::test {

using Clock = std::chrono::steady_clock;

inline bool anyLineContains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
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

// An OpenVPN node carrying `profile`, planned as the connect button plans it, with the
// protocol and family the connection manager adds to the options.
inline app::ConnectPlan openVpnPlan(const std::string& profile,
                                    const std::string& outboundInterface = "uplink0") {
  const app::Json outbound = {{"protocol", "openvpn"}, {"settings", {{"ovpnText", profile}}}};
  auto plan = app::buildConnectPlan(app::VpnProtocol::openvpn, outbound, app::AppSettings{},
                                    outboundInterface);
  plan.options["protocol"] = "openvpn";
  plan.options["family"] = "openvpn";
  return plan;
}

class VpnHostHarness {
 public:
  static constexpr const char* kProbeHost = HostSandbox::kProbeHost;
  static constexpr const char* kOriginalResolvConf = HostSandbox::kOriginalResolvConf;

  // `adjust` may change the host's settings (waits, health-check targets) before it starts.
  explicit VpnHostHarness(std::vector<std::pair<std::string, std::string>> coreEnv = {},
                          const std::function<void(VpnHostSettings&)>& adjust = {})
      : sandbox_(coreEnv) {
    window_ = std::make_shared<QueuedTaskRunner>();
    messengers_ = InProcessMessenger::createPair(window_, window_);
    VpnHostSettings settings = sandbox_.hostSettings();
    if (adjust) adjust(settings);
    host_ = std::make_unique<VpnHost>(sandbox_.os(), window_, std::move(settings));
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
  }

  NetworkNamespace& ns() { return sandbox_.ns(); }
  const std::filesystem::path& privateFolder() const { return sandbox_.privateFolder(); }
  const std::filesystem::path& resolvConf() const { return sandbox_.resolvConf(); }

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
      const auto now = Clock::now();
      if (now >= deadline) return false;
      // Wakes as soon as the host posts an event; conditions that change without one
      // are looked at again within 5 ms.
      window_->waitForTask(std::min<std::chrono::milliseconds>(
          std::chrono::milliseconds(5),
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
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

  HostSandbox sandbox_;
  std::shared_ptr<QueuedTaskRunner> window_;
  InProcessMessenger::Pair messengers_;
  std::unique_ptr<VpnHost> host_;
  std::unique_ptr<MethodChannel> vpn_;
  std::unique_ptr<EventChannel> events_;
  std::vector<EncodableMap> received_;
};

}  // namespace korvanta::test
