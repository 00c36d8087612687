/*
 * Drives an event channel from both ends over two queued task runners. The app end sends listen or
 * cancel, the host end passes these to its stream handler, and the sink given to the handler
 * carries events, errors and the end back to the app's callbacks. Nothing moves until deliverAll
 * runs the queues, so a test decides what is still in flight when the next step happens. The
 * handler's calls show the host's view, the log the app's.
 */
#include "channel/event_channel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "channel/method_channel.h"
#include "tests/unit/channel/channel_fixture.h"

namespace korvanta {
namespace {

constexpr const char* kEvents = "com.korvanta/vpn_events";

// What the app side saw, as one readable line per callback.
struct AppLog {
  std::vector<std::string> lines;

  // The callbacks hold a pointer to this log, so it must stay in place and alive as long as events
  // can still be delivered to them.
  EventCallbacks callbacks(const std::string& who = "") {
    return EventCallbacks{
        [this, who](const EncodableValue& e) {
          lines.push_back(who + "event " + (e.isString() ? e.asString() : "?"));
        },
        [this, who](const std::string& code, const std::string& message) {
          lines.push_back(who + "error " + code + " " + message);
        },
        [this, who] { lines.push_back(who + "done"); },
    };
  }
};

// Records what the host's stream handler was told and keeps the sinks it was given.
class RecordingHandler : public StreamHandler {
 public:
  std::optional<StreamError> onListen(const EncodableValue& arguments, EventSink sink) override {
    calls.push_back("listen " + (arguments.isString() ? arguments.asString() : "null"));
    // The sink is kept even when the listen is about to be refused, so a test can check that a
    // refused one goes dead.
    sinks.push_back(sink);
    return listenError;
  }
  std::optional<StreamError> onCancel(const EncodableValue& arguments) override {
    calls.push_back("cancel " + (arguments.isString() ? arguments.asString() : "null"));
    return std::nullopt;
  }

  std::vector<std::string> calls;
  std::vector<EventSink> sinks;
  std::optional<StreamError> listenError;
};

class EventChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { hostChannel.setStreamHandler(handler); }

  // Comes first because both channels are built on its messenger ends.
  testing::ChannelFixture f;
  std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
  EventChannel hostChannel{f.host(), kEvents};
  EventChannel appChannel{f.app(), kEvents};
  AppLog log;
};

TEST_F(EventChannelTest, ListenerReceivesEventsErrorsAndTheEndInOrder) {
  appChannel.listen("args", log.callbacks());
  f.deliverAll();
  ASSERT_EQ(handler->calls, std::vector<std::string>{"listen args"});
  const EventSink& sink = handler->sinks.at(0);
  sink.success("connecting");
  sink.error("E", "health check failed");
  sink.success("connected");
  sink.endOfStream();
  // An ended stream takes no more events: this one must leave no line after "done".
  sink.success("after the end");
  f.deliverAll();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"event connecting",
                                                 "error E health check failed",
                                                 "event connected", "done"}));
}

TEST_F(EventChannelTest, CancelRemovesTheListenerOnBothSides) {
  appChannel.listen({}, log.callbacks());
  f.deliverAll();
  const EventSink sink = handler->sinks.at(0);
  sink.success("before");
  f.deliverAll();
  appChannel.cancel("bye");
  // Sent after the app cancelled but before the host heard of it: the app drops it.
  sink.success("in flight");
  f.deliverAll();
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"listen null", "cancel bye"}));
  // The host's handling of the cancel switches the sink off, and that reaches the copy held here
  // too.
  EXPECT_FALSE(sink.isActive());
  sink.success("after cancel");
  f.deliverAll();
  EXPECT_EQ(log.lines, std::vector<std::string>{"event before"});
}

TEST_F(EventChannelTest, NewListenReplacesThePreviousListener) {
  AppLog second;
  EventChannel otherApp(f.app(), kEvents);
  appChannel.listen("first", log.callbacks());
  f.deliverAll();
  otherApp.listen("second", second.callbacks());
  f.deliverAll();
  // The host hears a cancel for the old listener before the new listen.
  EXPECT_EQ(handler->calls,
            (std::vector<std::string>{"listen first", "cancel null", "listen second"}));
  ASSERT_EQ(handler->sinks.size(), 2u);
  EXPECT_FALSE(handler->sinks[0].isActive());
  handler->sinks[0].success("old sink");
  handler->sinks[1].success("new sink");
  f.deliverAll();
  // The replaced listener hears nothing, not even a done or an error.
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(second.lines, std::vector<std::string>{"event new sink"});

  // Whichever app object cancels, the host's one listener is gone.
  appChannel.cancel();
  f.deliverAll();
  EXPECT_FALSE(handler->sinks[1].isActive());
}

TEST_F(EventChannelTest, EventsWithoutAListenerAreDropped) {
  EventSink orphan(f.host(), kEvents);
  orphan.success("nobody listens");
  f.deliverAll();
  // The listener joins after the event has been delivered, and the event is not held back for it.
  appChannel.listen({}, log.callbacks());
  f.deliverAll();
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(EventChannelTest, RefusedListenReportsTheErrorAndSilencesTheSink) {
  handler->listenError = StreamError{"DENIED", "not now"};
  appChannel.listen({}, log.callbacks());
  f.deliverAll();
  ASSERT_EQ(handler->sinks.size(), 1u);
  EXPECT_FALSE(handler->sinks[0].isActive());
  handler->sinks[0].success("x");
  f.deliverAll();
  // The refusal arrives through the listener's error callback, in the same form as an error sent
  // by a sink.
  EXPECT_EQ(log.lines, std::vector<std::string>{"error DENIED not now"});
}

TEST_F(EventChannelTest, CancelWithoutListenerSucceedsWithoutTellingTheHandler) {
  // A plain method channel of the same name exposes the raw replies: cancel with nobody listening
  // is a success, an unknown method is not implemented.
  MethodChannel raw(f.app(), kEvents);
  std::vector<MethodReply> replies;
  raw.invokeMethod("cancel", {}, [&](const MethodReply& r) { replies.push_back(r); });
  raw.invokeMethod("pause", {}, [&](const MethodReply& r) { replies.push_back(r); });
  f.deliverAll();
  EXPECT_TRUE(handler->calls.empty());
  EXPECT_EQ(replies, (std::vector{MethodReply::success(), MethodReply::notImplemented()}));
}

TEST_F(EventChannelTest, ListenWithoutStreamHandlerReportsAnError) {
  hostChannel.setStreamHandler(nullptr);
  appChannel.listen({}, log.callbacks());
  f.deliverAll();
  ASSERT_EQ(log.lines.size(), 1u);
  // rfind with position 0 tests for a prefix, so the message text after the code stays free to
  // change.
  EXPECT_EQ(log.lines[0].rfind(std::string("error ") + EventChannel::kNoStreamHandler, 0), 0u);
}

TEST_F(EventChannelTest, EventsPostedFromAnotherThreadArriveInOrder) {
  appChannel.listen({}, log.callbacks());
  f.deliverAll();
  const EventSink sink = handler->sinks.at(0);
  std::thread worker([sink] {
    for (int i = 0; i < 100; ++i) sink.success(std::to_string(i));
  });
  // Joining before the delivery keeps the log on the test's thread: the worker just queues events,
  // and the callbacks run in deliverAll.
  worker.join();
  f.deliverAll();
  ASSERT_EQ(log.lines.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(log.lines[i], "event " + std::to_string(i));
}

}  // namespace
}  // namespace korvanta
