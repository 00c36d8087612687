// The helper's socket end to end, on the fake OS layer: several clients share one VPN
// service, each gets its own answers and every listener the events, and a client that
// writes garbage or goes away takes nobody else with it.
#include "runner/helper/helper_server.h"

#include <gtest/gtest.h>

#include <thread>

#include "channel/event_channel.h"
#include "channel/method_channel.h"
#include "runner/helper/helper_client.h"
#include "runner/vpn/vpn_event_poster.h"
#include "tests/unit/host/helper/helper_fixture.h"

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using helper_test::Helper;
using helper_test::pumpUntil;

// One user process: its messenger to the helper and the two VPN channels over it.
struct Client {
  explicit Client(const Helper& helper) {
    SysStatus error;
    messenger = ConnectHelper(helper.socket(), runner, error);
    EXPECT_TRUE(messenger) << error.message;
    methods = std::make_unique<MethodChannel>(*messenger, VpnHost::kMethodChannel);
    events = std::make_unique<EventChannel>(*messenger, VpnHost::kEventChannel);
  }
  void listen() {
    events->listen({}, {[this](const EncodableValue& event) { received.push_back(event); }, {}, {}});
  }
  std::optional<MethodReply> call(const std::string& method) {
    std::optional<MethodReply> answer;
    methods->invokeMethod(method, {}, [&](const MethodReply& reply) { answer = reply; });
    pumpUntil(*runner, [&] { return answer.has_value(); });
    return answer;
  }

  std::shared_ptr<QueuedTaskRunner> runner = std::make_shared<QueuedTaskRunner>();
  std::unique_ptr<StreamMessenger> messenger;
  std::unique_ptr<MethodChannel> methods;
  std::unique_ptr<EventChannel> events;
  std::vector<EncodableValue> received;
};

EncodableMap event(const std::string& status) { return MakeStateEvent(status, ""); }

TEST(HelperServer, ClientsShareOneServiceAndEveryListenerGetsTheEvents) {
  Helper helper;
  Client first(helper), second(helper);
  first.listen();
  second.listen();
  ASSERT_TRUE(pumpUntil(*first.runner, [&] { return helper.hub.clientCount() == 2; }));
  const auto status = first.call("getStatus");
  ASSERT_TRUE(status && status->isSuccess());
  EXPECT_EQ(status->value, EncodableValue("disconnected"));
  ASSERT_TRUE(second.call("getStatus"));  // both listens have been handled by now

  helper.host->PostVpnEvent(event("connecting"));
  ASSERT_TRUE(pumpUntil(*first.runner, [&] { return first.received.size() == 1; }));
  ASSERT_TRUE(pumpUntil(*second.runner, [&] { return second.received.size() == 1; }));

  // One client cancelling, then another going away, silences neither of the others.
  first.events->cancel();
  Client third(helper);
  third.listen();
  ASSERT_TRUE(third.call("getStatus"));
  second.messenger.reset();
  ASSERT_TRUE(pumpUntil(*third.runner, [&] { return helper.hub.clientCount() == 2; }));
  helper.host->PostVpnEvent(event("connected"));
  ASSERT_TRUE(pumpUntil(*third.runner, [&] { return third.received.size() == 1; }));
  std::this_thread::sleep_for(20ms);
  first.runner->runUntilIdle();
  EXPECT_EQ(first.received.size(), 1u) << "a cancelled client hears nothing more";

  // A client that comes later learns the state of the connection at once.
  Client late(helper);
  late.listen();
  ASSERT_TRUE(pumpUntil(*late.runner, [&] { return late.received.size() == 1; }));
  EXPECT_EQ(late.received[0], EncodableValue(event("connected")));

  // The system proxy is not the helper's to switch.
  const auto proxy = first.call("setSystemProxy");
  ASSERT_TRUE(proxy);
  EXPECT_TRUE(proxy->isError());
  EXPECT_EQ(proxy->errorCode, "NOT_SERVED");
  std::lock_guard lock(helper.logMutex);
  ASSERT_FALSE(helper.log.empty());
  EXPECT_NE(helper.log.front().find(helper_test::OwnCallerInLog()), std::string::npos) << helper.log.front();
}

TEST(HelperServer, AClientWritingGarbageIsDroppedAndTheOthersAreServed) {
  Helper helper;
  Client good(helper);
  good.listen();
  ASSERT_TRUE(good.call("getStatus"));

  SysStatus error;
  auto raw = ConnectLocalSocket(helper.socket(), error);
  ASSERT_TRUE(raw) << error.message;
  ASSERT_TRUE(pumpUntil(*good.runner, [&] { return helper.hub.clientCount() == 2; }));
  const std::vector<std::uint8_t> garbage(4096, 0xEE);
  raw->write(garbage);
  // The helper cuts it off: its read ends.
  std::uint8_t buffer[16];
  EXPECT_EQ(raw->read(buffer, sizeof buffer), 0u);
  ASSERT_TRUE(pumpUntil(*good.runner, [&] { return helper.hub.clientCount() == 1; }));

  const auto status = good.call("getStatus");
  ASSERT_TRUE(status && status->isSuccess());
  helper.host->PostVpnEvent(event("connecting"));
  EXPECT_TRUE(pumpUntil(*good.runner, [&] { return good.received.size() == 1; }));
}

}  // namespace
}  // namespace korvanta
