// The VPN channels between the tunnel service and the proxy-only service of the user's
// own process: which one answers each call, whose events the app hears, and what a
// proxy-only start gets when that service cannot be opened.
#include "runner/helper/proxy_only_router.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "channel/event_channel.h"
#include "channel/standard_method_codec.h"
#include "runner/vpn/vpn_host.h"

namespace korvanta {
namespace {

const std::string kMethods = VpnHost::kMethodChannel;
const std::string kEvents = VpnHost::kEventChannel;

// A service end: answers every call with its own name, notes what reached it, and sends
// events to the handler the router installed.
class ServiceEnd final : public BinaryMessenger {
 public:
  explicit ServiceEnd(std::string name) : name_(std::move(name)) {}

  void send(const std::string& channel, MessageBytes message, BinaryReply onReply) override {
    const DecodeResult<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
    received.push_back(channel + " " + (call ? call.value().method : std::string("?")));
    if (onReply) onReply(StandardMethodCodec::encodeSuccessEnvelope(name_));
  }
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    if (channel == kEvents) events_ = std::move(handler);
  }

  bool hasEventHandler() const { return events_ != nullptr; }
  void post(const std::string& status) {
    if (events_) events_(StandardMethodCodec::encodeSuccessEnvelope(EncodableMap{{"status", name_ + " " + status}}), nullptr);
  }

  std::vector<std::string> received;

 private:
  std::string name_;
  BinaryMessageHandler events_;
};

MessageBytes start(bool proxyOnly) {
  EncodableMap options{{"family", "xray"}};
  if (proxyOnly) options["proxyOnly"] = true;
  return StandardMethodCodec::encodeMethodCall({"startVpn", EncodableMap{{"config", "{}"}, {"options", options}}});
}
MessageBytes call(const std::string& method) { return StandardMethodCodec::encodeMethodCall({method, {}}); }

struct Router {
  ServiceEnd tunnel{"tunnel"};
  ServiceEnd proxy{"proxy"};
  int opened = 0;
  std::string openError;  // non-empty: the proxy-only service cannot be opened
  std::optional<ProxyOnlyRouter> router;
  std::vector<std::string> appEvents;

  Router() {
    router.emplace(tunnel, kMethods, kEvents, [this](std::string& error) -> BinaryMessenger* {
      ++opened;
      if (!openError.empty()) {
        error = openError;
        return nullptr;
      }
      return &proxy;
    });
  }

  // Who answered, or the error's message.
  std::string answer(const MessageBytes& message) {
    std::string answered = "nobody";
    router->send(kMethods, message, [&](MessageBytes reply) {
      const MethodReply read = StandardMethodCodec::decodeReply(reply).value();
      answered = read.isSuccess() ? read.value.asString() : read.errorCode + ": " + read.errorMessage;
    });
    return answered;
  }
  void listen() {
    router->setMessageHandler(kEvents, [this](const MessageBytes& message, BinaryReply) {
      const MethodReply event = StandardMethodCodec::decodeReply(message).value();
      appEvents.push_back(event.value.asMap().at("status").asString());
    });
    router->send(kEvents, StandardMethodCodec::encodeMethodCall({EventChannel::kListenMethod, {}}));
  }
};

TEST(ProxyOnlyRouter, EachCallGoesToTheServiceThatHoldsTheSession) {
  Router r;
  const struct {
    const char* name;
    MessageBytes message;
    const char* answerer;
  } steps[] = {
      {"status before any start", call("getStatus"), "tunnel"},
      {"a stop before any start", call("stopVpn"), "tunnel"},
      {"a tunnel start", start(false), "tunnel"},
      {"traffic of the tunnel", call("getTraffic"), "tunnel"},
      {"a proxy-only start", start(true), "proxy"},
      {"its traffic", call("getTraffic"), "proxy"},
      {"its status", call("getStatus"), "proxy"},
      // What is not about the session stays with the tunnel service.
      {"the permission", call("requestPermission"), "tunnel"},
      {"the core check", call("checkCore"), "tunnel"},
      {"the proxy switch", call("setSystemProxy"), "tunnel"},
      {"not a method call", MessageBytes{0xEE, 0x01}, "tunnel"},
      {"its stop", call("stopVpn"), "proxy"},
      {"status after its stop", call("getStatus"), "tunnel"},
      {"a proxy-only start again", start(true), "proxy"},
      {"a tunnel start takes the session back", start(false), "tunnel"},
      {"and its stop", call("stopVpn"), "tunnel"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(r.answer(step.message), step.answerer);
  }
  EXPECT_EQ(r.opened, 1) << "the proxy-only service is opened once, at its first start";
  EXPECT_EQ(r.proxy.received, (std::vector<std::string>{kMethods + " startVpn", kMethods + " getTraffic",
                                                        kMethods + " getStatus", kMethods + " stopVpn",
                                                        kMethods + " startVpn"}));
  // Other channels never meet the proxy-only service.
  r.router->send("com.korvanta/tray", call("getStatus"));
  EXPECT_EQ(r.tunnel.received.back(), "com.korvanta/tray getStatus");
}

TEST(ProxyOnlyRouter, TheAppHearsOnlyTheSessionsService) {
  Router r;
  r.listen();
  EXPECT_EQ(r.tunnel.received, std::vector<std::string>{kEvents + " listen"});
  r.tunnel.post("connected");  // e.g. korvanta-cli's connection through the helper
  EXPECT_EQ(r.answer(start(true)), "proxy");
  // Opened after the app subscribed: the listen is passed on before the start.
  EXPECT_EQ(r.proxy.received, (std::vector<std::string>{kEvents + " listen", kMethods + " startVpn"}));
  r.proxy.post("connected");
  r.tunnel.post("disconnected");  // the helper's idle state says nothing of this session
  EXPECT_EQ(r.answer(call("stopVpn")), "proxy");
  r.proxy.post("late");
  r.tunnel.post("connected");
  EXPECT_EQ(r.appEvents,
            (std::vector<std::string>{"tunnel connected", "proxy connected", "tunnel connected"}));

  // A cancel goes to both, and so does a later listen.
  r.router->send(kEvents, StandardMethodCodec::encodeMethodCall({EventChannel::kCancelMethod, {}}));
  EXPECT_EQ(r.proxy.received.back(), kEvents + " cancel");
  EXPECT_EQ(r.tunnel.received.back(), kEvents + " cancel");

  // Gone, it leaves no handler pointing back at it.
  r.router.reset();
  EXPECT_FALSE(r.tunnel.hasEventHandler());
  EXPECT_FALSE(r.proxy.hasEventHandler());
}

TEST(ProxyOnlyRouter, AServiceThatCannotOpenFailsOnlyTheProxyOnlyStart) {
  Router r;
  r.openError = "another window runs it";
  EXPECT_EQ(r.answer(start(true)),
            std::string(ProxyOnlyRouter::kProxyServiceError) + ": another window runs it");
  EXPECT_EQ(r.answer(call("stopVpn")), "tunnel") << "the failed start took no session";
  EXPECT_EQ(r.answer(start(false)), "tunnel");

  // Asked again at the next proxy-only start.
  r.openError.clear();
  EXPECT_EQ(r.answer(start(true)), "proxy");
  EXPECT_EQ(r.opened, 2);
}

}  // namespace
}  // namespace korvanta
