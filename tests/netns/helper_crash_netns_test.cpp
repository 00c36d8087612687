// The privileged helper killed with SIGKILL while it holds a connection, again and again,
// at different moments of a start and once connected, through the stand-in Xray core and
// real OpenVPN: each new helper ends the orphaned core and removes the device, the routes
// and the resolver switch before it serves, so nothing is left however the last one died.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "channel/event_channel.h"
#include "channel/method_channel.h"
#include "runner/helper/helper_client.h"
#include "runner/recovery/crash_safe_os.h"
#include "tests/integration/support/child_process.h"
#include "tests/netns/support/dev_operator.h"
#include "tests/netns/support/openvpn_server.h"
#include "tests/netns/support/processes.h"
#include "tests/netns/support/vpn_host_harness.h"

namespace korvanta::test {
namespace {

using test_support::ChildProcess;
using namespace std::chrono_literals;

const std::string kHelper = std::string(KORVANTA_BINARY_DIR) + "/runner/korvanta-helper";

// A client of the helper's socket that sends one start and collects the state events.
class HelperClient {
 public:
  explicit HelperClient(const std::filesystem::path& socket) {
    SysStatus error;
    messenger_ = ConnectHelper(socket.string(), runner_, error);
    if (!messenger_) throw std::runtime_error("helper socket: " + error.message);
    vpn_ = std::make_unique<MethodChannel>(*messenger_, VpnHost::kMethodChannel);
    events_ = std::make_unique<EventChannel>(*messenger_, VpnHost::kEventChannel);
    EventCallbacks callbacks;
    callbacks.onEvent = [this](const EncodableValue& event) {
      if (!event.isMap()) return;
      const auto type = event.asMap().find("type");
      const auto status = event.asMap().find("status");
      if (type != event.asMap().end() && type->second == EncodableValue("state") && status != event.asMap().end() &&
          status->second.isString())
        states_.push_back(status->second.asString());
    };
    events_->listen({}, std::move(callbacks));
  }

  void start(const EncodableValue& arguments) {
    vpn_->invokeMethod("startVpn", arguments, [this](const MethodReply& reply) {
      startReply_ = reply.isSuccess() ? "started" : reply.errorCode + ": " + reply.errorMessage;
    });
  }
  // Pumps replies and events for `limit`, or until `done` holds.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      runner_->runUntilIdle();
      if (done && done()) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }
  bool connected() const { return std::find(states_.begin(), states_.end(), "connected") != states_.end(); }
  std::string describe() const {
    std::string text = "start: " + startReply_ + "; states:";
    for (const auto& state : states_) text += " " + state;
    return text;
  }

 private:
  std::shared_ptr<QueuedTaskRunner> runner_ = std::make_shared<QueuedTaskRunner>();
  std::unique_ptr<StreamMessenger> messenger_;
  std::unique_ptr<MethodChannel> vpn_;
  std::unique_ptr<EventChannel> events_;
  std::vector<std::string> states_;
  std::string startReply_ = "none";
};

class HelperCrashNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root and network namespaces";
    if (!OpenVpnServer::available()) GTEST_SKIP() << "needs openvpn and openssl";
  }
};

TEST_F(HelperCrashNetns, EachNewHelperLeavesNothingOfOneKilledWhileConnecting) {
  HostSandbox sandbox;
  const auto& dir = sandbox.folder();
  OpenVpnServer server(sandbox.ns());
  // The core itself, not a script that starts it: a script's pid runs another image once
  // it has exec'd, and the helper ends only the image it recorded.
  const std::filesystem::path cores = dir / "cores";
  std::filesystem::create_directories(cores);
  std::filesystem::create_symlink(standInCore(), cores / "xray");
  const std::filesystem::path socket = dir / "run" / "helper.sock";
  const std::filesystem::path state = dir / "state";

  const auto network = [&] {
    return sandbox.ns().run("ip addr show | sed \"s/ tentative//\"; ip route show; ip -6 route show").output;
  };
  // Cores run with their configuration in the state folder.
  const auto coresRunning = [&] { return processesNaming(state.string() + "/"); };
  const std::string before = network();

  std::vector<std::string> helperArguments = {
      kHelper, "--socket", socket.string(), "--group", "4242", "--core-dir", cores.string(),
      "--state-dir", state.string(), "--resolv-conf", sandbox.resolvConf().string(),
      "--probe-host", HostSandbox::kProbeHost, "--ping-target", OpenVpnServer::kTunnelAddress};
  const auto startHelper = [&](int round) {
    auto helper = std::make_unique<ChildProcess>(helperArguments, dir / ("helper-" + std::to_string(round) + ".log"));
    const bool serving = eventually([&] { return helper->output().find("serving on") != std::string::npos; }, 30s);
    EXPECT_TRUE(serving) << helper->output();
    return helper;
  };

  constexpr int kRounds = 20;
  std::unique_ptr<ChildProcess> helper = startHelper(0);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool openVpn = round % 2 == 1;
    // Half the rounds die once connected, the others at a different moment of the start.
    const bool whenConnected = round % 4 < 2;
    const auto delay = std::chrono::milliseconds(40 * (round % 9));
    {
      HelperClient client(socket);
      const app::ConnectPlan plan = openVpn ? openVpnPlan(server.clientProfile()) : standardPlan();
      EncodableMap arguments{{"config", plan.config},
                             {"serverId", std::string("node-1")},
                             {"inboundTag", std::string("tun-in")},
                             {"options", app::toEncodable(plan.options)}};
      client.start(EncodableValue(std::move(arguments)));
      if (whenConnected) {
        ASSERT_TRUE(client.pumpUntil([&] { return client.connected(); }, 40s))
            << client.describe() << "\n" << helper->output();
      } else {
        client.pumpUntil({}, delay);
      }
      helper->sendSignal(SIGKILL);
      ASSERT_TRUE(helper->waitForExit(10s).has_value());
    }

    helper = startHelper(round + 1);
    EXPECT_EQ(coresRunning(), "") << helper->output();
    EXPECT_EQ(network(), before) << helper->output();
    EXPECT_EQ(readFile(sandbox.resolvConf()), HostSandbox::kOriginalResolvConf) << helper->output();
    EXPECT_FALSE(std::filesystem::exists(state / kChangeJournalFileName));
    if (HasFailure()) break;
  }
  helper->sendSignal(SIGTERM);
  EXPECT_TRUE(helper->waitForExit(10s).has_value());
}

}  // namespace
}  // namespace korvanta::test
