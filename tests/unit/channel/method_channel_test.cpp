/*
 * Calls made on an app-side channel are encoded, carried by a pair of in-process messengers to the
 * handler on the host side, and answered through a MethodResult whose reply travels back the same
 * way. Most tests queue this traffic, so nothing reaches a handler or a reply callback until
 * deliverAll() runs; the last test uses immediate runners instead. Replies are collected in
 * vectors, so a missing or a repeated answer fails a test just as a wrong one does. The remaining
 * cases cover handler registration by channel name, undecodable bytes in both directions, and
 * MethodResult on its own.
 */
#include "channel/method_channel.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "channel/standard_method_codec.h"
#include "tests/unit/channel/channel_fixture.h"

namespace korvanta {
namespace {

// The fixture member comes first because both channels are built from its messengers: it must
// exist before them and be destroyed after them.
class MethodChannelTest : public ::testing::Test {
 protected:
  // Invokes on the app side, delivers everything and returns every reply received.
  std::vector<MethodReply> invoke(const std::string& method, const EncodableValue& arguments = {}) {
    // The callback writes to this local by reference, so the reply has to arrive during
    // deliverAll() below. A test whose handler answers later must keep its own vector instead of
    // using invoke().
    std::vector<MethodReply> replies;
    appChannel.invokeMethod(method, arguments,
                            [&](const MethodReply& reply) { replies.push_back(reply); });
    f.deliverAll();
    return replies;
  }

  testing::ChannelFixture f;
  MethodChannel hostChannel{f.host(), "com.korvanta/vpn"};
  MethodChannel appChannel{f.app(), "com.korvanta/vpn"};
};

TEST_F(MethodChannelTest, HandlerSeesTheCallAndItsAnswerComesBack) {
  std::vector<MethodCall> calls;
  hostChannel.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    calls.push_back(call);
    if (call.method == "startVpn") {
      result.success("started");
    } else if (call.method == "selectBackend") {
      result.error("ARGS", "selectBackend requires a family");
    } else {
      result.notImplemented();
    }
  });
  // A map with two entries shows that structured arguments reach the handler unchanged; the
  // comparison of calls at the end checks this.
  const EncodableValue arguments = EncodableMap{{"config", "{}"}, {"serverId", "n1"}};

  EXPECT_EQ(invoke("startVpn", arguments), std::vector{MethodReply::success("started")});
  EXPECT_EQ(invoke("selectBackend"),
            std::vector{MethodReply::error("ARGS", "selectBackend requires a family")});
  EXPECT_EQ(invoke("noSuchMethod"), std::vector{MethodReply::notImplemented()});
  // A call without arguments travels as null.
  EXPECT_EQ(calls, (std::vector<MethodCall>{{"startVpn", arguments},
                                            {"selectBackend", {}},
                                            {"noSuchMethod", {}}}));
}

TEST_F(MethodChannelTest, ChannelWithoutHandlerAnswersNotImplemented) {
  // Two different situations give the same reply: here a host channel object exists but has no
  // handler, and below no host object was ever made for the name.
  EXPECT_EQ(invoke("getStatus"), std::vector{MethodReply::notImplemented()});
  MethodChannel other(f.app(), "com.korvanta/unknown");
  std::vector<MethodReply> replies;
  other.invokeMethod("x", {}, [&](const MethodReply& r) { replies.push_back(r); });
  f.deliverAll();
  EXPECT_EQ(replies, std::vector{MethodReply::notImplemented()});
}

TEST_F(MethodChannelTest, EveryCallIsAnsweredExactlyOnce) {
  // Each handler gets its MethodResult by value and may drop, reuse or copy it; expected is the
  // one reply that must come out.
  struct Case {
    const char* name;
    std::function<void(MethodResult)> handle;
    MethodReply expected;
  };
  // The first answer wins. A result destroyed without an answer counts as not implemented, and
  // copies share one answered state: after copy.success("ok"), the call r.success("again") on the
  // other object is ignored.
  const Case cases[] = {
      {"handler drops the result", [](MethodResult) {}, MethodReply::notImplemented()},
      {"second answer is ignored",
       [](MethodResult r) {
         r.success(true);
         r.error("LATE", "ignored");
         r.notImplemented();
       },
       MethodReply::success(true)},
      {"error then success",
       [](MethodResult r) {
         r.error("START", "failed");
         r.success("started");
       },
       MethodReply::error("START", "failed")},
      {"answered through a copy",
       [](MethodResult r) {
         const MethodResult copy = r;
         copy.success("ok");
         r.success("again");
       },
       MethodReply::success("ok")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting a handler replaces the one from the previous round, so the captured reference to c
    // is used only while its own case is being checked.
    hostChannel.setMethodCallHandler(
        [&c](const MethodCall&, MethodResult result) { c.handle(std::move(result)); });
    EXPECT_EQ(invoke("m"), std::vector{c.expected});
  }
}

TEST_F(MethodChannelTest, ResultKeptByTheHandlerAnswersLater) {
  // The handler's own parameter dies when it returns, so this copy is what keeps the request open.
  // Without it the caller would get a not-implemented reply during the first delivery.
  std::optional<MethodResult> pending;
  hostChannel.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
    EXPECT_FALSE(result.answered());
    pending = result;
  });
  std::vector<MethodReply> replies;
  appChannel.invokeMethod("startVpn", {}, [&](const MethodReply& r) { replies.push_back(r); });
  f.deliverAll();
  EXPECT_TRUE(replies.empty());
  pending->success("started");
  EXPECT_TRUE(pending->answered());
  // Destroying the last copy after it has answered must not add the not-implemented reply that an
  // unanswered result would send.
  pending.reset();
  f.deliverAll();
  EXPECT_EQ(replies, std::vector{MethodReply::success("started")});
}

TEST_F(MethodChannelTest, NewHandlerReplacesTheOldAndAnEmptyOneRemovesIt) {
  int firstCalls = 0;
  hostChannel.setMethodCallHandler([&](const MethodCall&, MethodResult r) {
    ++firstCalls;
    r.success(1);
  });
  // A second channel object on the same name, as when channels are registered again.
  MethodChannel again(f.host(), "com.korvanta/vpn");
  // Registration belongs to the messenger and the channel name, not to the channel object, so this
  // displaces the handler set through hostChannel.
  again.setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success(2); });
  EXPECT_EQ(invoke("m"), std::vector{MethodReply::success(2)});
  EXPECT_EQ(firstCalls, 0);
  // Removal does not bring the first handler back: the name is left with none, and calls are
  // answered as not implemented.
  again.setMethodCallHandler(nullptr);
  EXPECT_EQ(invoke("m"), std::vector{MethodReply::notImplemented()});
}

TEST_F(MethodChannelTest, HandlerOutlivesTheChannelObject) {
  {
    // Destroying the channel object does not unregister its handler. Anything a handler captures
    // must therefore live as long as the registration, not merely as long as the channel.
    MethodChannel temporary(f.host(), "com.korvanta/tray");
    temporary.setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success("kept"); });
  }
  MethodChannel tray(f.app(), "com.korvanta/tray");
  std::vector<MethodReply> replies;
  tray.invokeMethod("x", {}, [&](const MethodReply& r) { replies.push_back(r); });
  f.deliverAll();
  EXPECT_EQ(replies, std::vector{MethodReply::success("kept")});
}

TEST_F(MethodChannelTest, UndecodableBytesBecomeErrorsInsteadOfReachingTheHandler) {
  bool handlerCalled = false;
  hostChannel.setMethodCallHandler([&](const MethodCall&, MethodResult r) {
    handlerCalled = true;
    r.success();
  });
  // The optional tells a reply that never came apart from one that came and could not be decoded.
  std::optional<DecodeResult<MethodReply>> callReply;
  // Sending through the messenger skips the method codec. The bytes announce a string (7) of nine
  // bytes but carry one, so decoding the call fails on the host, and the caller still gets a
  // proper error envelope.
  f.app().send("com.korvanta/vpn", {7, 9, 'x'}, [&](MessageBytes bytes) {
    callReply = StandardMethodCodec::decodeReply(bytes);
  });
  f.deliverAll();
  EXPECT_FALSE(handlerCalled);
  ASSERT_TRUE(callReply && callReply->ok());
  EXPECT_EQ(callReply->value().errorCode, MethodChannel::kMalformedCall);

  // The opposite direction: 0 opens a success envelope, but 0xFF is no known value type. The
  // calling channel turns this into an error reply, so its callback still runs exactly once.
  f.host().setMessageHandler("raw", [](const MessageBytes&, BinaryReply r) { r({0, 0xFF}); });
  MethodChannel raw(f.app(), "raw");
  std::vector<MethodReply> replies;
  raw.invokeMethod("x", {}, [&](const MethodReply& r) { replies.push_back(r); });
  f.deliverAll();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].errorCode, MethodChannel::kMalformedReply);
}

// Independent of any messenger's own guarantee: the result itself answers once.
TEST(MethodResultTest, SendsExactlyOneAnswerWhateverTheHandlerDoes) {
  std::vector<MessageBytes> sent;
  BinaryReply record = [&](MessageBytes bytes) { sent.push_back(std::move(bytes)); };
  {
    MethodResult dropped(record);
    const MethodResult copy = dropped;
    EXPECT_TRUE(sent.empty());  // a living copy keeps the request open
  }
  // Two objects went out of scope but only one answer was sent, by the last of them. Empty bytes
  // are the wire form of not implemented.
  EXPECT_EQ(sent, std::vector<MessageBytes>{MessageBytes{}});
  sent.clear();
  {
    MethodResult answered(record);
    answered.success(true);
    answered.error("X", "y");
  }
  EXPECT_EQ(sent, std::vector<MessageBytes>{StandardMethodCodec::encodeSuccessEnvelope(true)});
}

TEST(MethodChannelImmediateTest, WithImmediateRunnersTheAnswerArrivesBeforeInvokeReturns) {
  // These runners execute each task at once, inside the call that posts it, so this test needs no
  // delivery step.
  auto runner = std::make_shared<ImmediateTaskRunner>();
  InProcessMessenger::Pair messengers = InProcessMessenger::createPair(runner, runner);
  MethodChannel host(*messengers.host, "c");
  MethodChannel app(*messengers.app, "c");
  // The handler calls back into the channel while it runs; nothing may deadlock.
  host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    // The outer call enters this handler, which invokes "inner" and so enters the same handler
    // again before the first run has returned. The inner callback holds a copy of result, which
    // keeps the outer request open until the inner value is passed on.
    if (call.method == "outer") {
      app.invokeMethod("inner", {}, [result](const MethodReply& inner) {
        result.success(inner.value);
      });
    } else {
      result.success("inner answer");
    }
  });
  std::vector<MethodReply> replies;
  app.invokeMethod("outer", {}, [&](const MethodReply& r) { replies.push_back(r); });
  EXPECT_EQ(replies, std::vector{MethodReply::success("inner answer")});
}

}  // namespace
}  // namespace korvanta
