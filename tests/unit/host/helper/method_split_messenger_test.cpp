// The VPN method channel split by method name: the system proxy calls stay in the
// user's process, everything else goes to the helper.
#include "runner/helper/method_split_messenger.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "channel/standard_method_codec.h"
#include "runner/vpn/vpn_host.h"

namespace korvanta {
namespace {

// Notes what reaches it and answers every message with its own name.
class NamedEnd final : public BinaryMessenger {
 public:
  explicit NamedEnd(std::string name) : name_(std::move(name)) {}

  // The reply runs inside send, before it returns, so a test can read the answer on the next line
  // without pumping a queue.
  void send(const std::string& channel, MessageBytes message, BinaryReply onReply) override {
    sent.push_back({channel, message});
    if (onReply) onReply(StandardMethodCodec::encodeSuccessEnvelope(name_));
  }
  // Keeps only whether the handler was set or null; the handler itself is dropped, so this end
  // never delivers a message back.
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    handlers.push_back({channel, handler != nullptr});
  }

  std::vector<std::pair<std::string, MessageBytes>> sent;
  std::vector<std::pair<std::string, bool>> handlers;

 private:
  std::string name_;
};

MessageBytes call(const std::string& method) {
  return StandardMethodCodec::encodeMethodCall({method, EncodableMap{{"socksPort", 10808}}});
}

// The two ends are declared before the messenger because it is constructed from them, and members
// are built in declaration order and destroyed in reverse.
struct Split {
  NamedEnd helper{"helper"};
  NamedEnd local{"local"};
  MethodSplitMessenger messenger{helper, local, VpnHost::kMethodChannel,
                                 {"setSystemProxy", "clearSystemProxy"}};

  // The name of the end that answered `message`.
  std::string answerer(const std::string& channel, const MessageBytes& message) {
    // Stays "nobody" if no end replies, so a swallowed message fails the comparison instead of
    // passing unnoticed.
    std::string name = "nobody";
    messenger.send(channel, message, [&](MessageBytes reply) {
      name = StandardMethodCodec::decodeReply(reply).value().value.asString();
    });
    return name;
  }
  // Every name but "local" gives the helper, even "nobody", so check the answerer before using
  // this.
  NamedEnd& end(const std::string& name) { return name == "local" ? local : helper; }
};

TEST(MethodSplitMessenger, SendsTheProxyCallsToTheUsersProcessAndTheRestToTheHelper) {
  struct Case {
    const char* name;
    std::string channel;
    MessageBytes message;
    const char* answerer;
  };
  const std::string methods = VpnHost::kMethodChannel;
  const Case cases[] = {
      {"set the proxy", methods, call("setSystemProxy"), "local"},
      {"clear the proxy", methods, call("clearSystemProxy"), "local"},
      {"start", methods, call("startVpn"), "helper"},
      {"status", methods, call("getStatus"), "helper"},
      {"a name that only begins like a proxy method", methods, call("setSystemProxyNow"), "helper"},
      {"not a method call", methods, MessageBytes{0xEE, 0x01, 0x02}, "helper"},
      {"empty message", methods, MessageBytes{}, "helper"},
      {"a proxy method on the event channel", VpnHost::kEventChannel, call("setSystemProxy"), "helper"},
      {"a proxy method on another channel", "com.korvanta/tray", call("clearSystemProxy"), "helper"},
  };
  Split split;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be an ASSERT: with a wrong or missing answerer, the next line could call back() on an
    // empty list.
    ASSERT_EQ(split.answerer(c.channel, c.message), c.answerer);
    // Channel and bytes must arrive unchanged, also for the message that cannot be decoded and the
    // empty one.
    EXPECT_EQ(split.end(c.answerer).sent.back(), std::make_pair(c.channel, c.message));
  }
  // Only the first two of the nine cases belong here. A messenger that sent a message to both ends
  // would still name one answerer, but would raise this count.
  EXPECT_EQ(split.local.sent.size(), 2u);
}

TEST(MethodSplitMessenger, HandlersAndCallsWithoutAReplyGoWhereTheyBelong) {
  Split split;
  // One real handler and one null one are registered, so that both setting and clearing are seen
  // to reach the helper's end, in that order.
  split.messenger.setMessageHandler(VpnHost::kEventChannel, [](const MessageBytes&, BinaryReply) {});
  split.messenger.setMessageHandler(VpnHost::kMethodChannel, nullptr);
  EXPECT_EQ(split.helper.handlers,
            (std::vector<std::pair<std::string, bool>>{{VpnHost::kEventChannel, true},
                                                       {VpnHost::kMethodChannel, false}}));
  EXPECT_TRUE(split.local.handlers.empty());

  // With no reply callback, the choice of end has to come from the method name alone; both ends
  // skip their answer.
  split.messenger.send(VpnHost::kMethodChannel, call("clearSystemProxy"));
  split.messenger.send(VpnHost::kMethodChannel, call("stopVpn"));
  ASSERT_EQ(split.local.sent.size(), 1u);
  ASSERT_EQ(split.helper.sent.size(), 1u);
  EXPECT_EQ(split.helper.sent[0].second, call("stopVpn"));
}

}  // namespace
}  // namespace korvanta
