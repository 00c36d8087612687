/*
 * Checks the delivery rules of a connected messenger pair: a message runs on the receiver's task
 * runner, its reply on the sender's, and a send gets one reply unless the sending end is gone. An
 * empty reply stands for no answer, whether no handler was set, the handler let the reply go or
 * the receiving end was destroyed. Tests step the two queues by hand or drain them with
 * deliverAll.
 */
#include "channel/in_process_messenger.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/unit/channel/channel_fixture.h"

namespace korvanta {
namespace {

using testing::ChannelFixture;

struct ReplyLog {
  std::vector<MessageBytes> replies;
  // The returned callback points at this log, which must outlive pending replies.
  BinaryReply recorder() {
    return [this](MessageBytes reply) { replies.push_back(std::move(reply)); };
  }
};

TEST(InProcessMessengerTest, DeliversOnThePeersRunnerAndRepliesOnTheSendersRunner) {
  ChannelFixture f;
  std::vector<MessageBytes> received;
  f.host().setMessageHandler("c", [&](const MessageBytes& message, BinaryReply reply) {
    received.push_back(message);
    reply({9});
  });
  ReplyLog log;
  f.app().send("c", {1, 2}, log.recorder());

  EXPECT_EQ(f.appRunner->runUntilIdle(), 0u);  // nothing runs on the sending side yet
  // One task on the host's queue runs the handler, which answers at once, yet the reply waits as
  // one task on the app's queue.
  EXPECT_EQ(f.hostRunner->runUntilIdle(), 1u);
  EXPECT_EQ(received, (std::vector<MessageBytes>{MessageBytes{1, 2}}));
  EXPECT_TRUE(log.replies.empty());
  EXPECT_EQ(f.appRunner->runUntilIdle(), 1u);
  EXPECT_EQ(log.replies, std::vector<MessageBytes>{MessageBytes{9}});
}

TEST(InProcessMessengerTest, EveryMessageIsAnsweredExactlyOnce) {
  struct Case {
    const char* name;
    bool installHandler;
    std::function<void(BinaryReply)> handle;
    MessageBytes expected;
  };
  // Declared outside the loop so that the copy outlives the handler call; while it exists, the
  // reply is still open and no empty one is sent.
  std::optional<BinaryReply> kept;
  const Case cases[] = {
      {"no handler", false, nullptr, {}},
      {"handler drops the reply", true, [](BinaryReply) {}, {}},
      {"second answer ignored", true, [](BinaryReply reply) { reply({1}); reply({2}); }, {1}},
      {"answered through a copy later", true,
       [&](BinaryReply reply) { kept = reply; }, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelFixture f;
    if (c.installHandler) {
      f.host().setMessageHandler("c", [&c](const MessageBytes&, BinaryReply reply) {
        c.handle(std::move(reply));
      });
    }
    ReplyLog log;
    f.app().send("c", {0}, log.recorder());
    f.deliverAll();
    if (kept) {
      EXPECT_TRUE(log.replies.empty());
      (*kept)({7});
      (*kept)({5});
      // Cleared so that another case after this one would not take this branch. The first answer,
      // 7, has already won over 5.
      kept.reset();
      f.deliverAll();
    }
    ASSERT_EQ(log.replies.size(), 1u);
    EXPECT_EQ(log.replies[0], c.expected);
  }
}

TEST(InProcessMessengerTest, HandlersAreReplacedAndRemovedPerChannel) {
  ChannelFixture f;
  std::vector<int> calls;
  f.host().setMessageHandler("a", [&](const MessageBytes&, BinaryReply r) { calls.push_back(1); r({1}); });
  f.host().setMessageHandler("a", [&](const MessageBytes&, BinaryReply r) { calls.push_back(2); r({2}); });
  f.host().setMessageHandler("b", [&](const MessageBytes&, BinaryReply r) { calls.push_back(3); r({3}); });
  ReplyLog log;
  f.app().send("a", {}, log.recorder());
  // A null handler removes the one for "b", so the later message there gets the empty reply and 3
  // is not logged.
  f.host().setMessageHandler("b", nullptr);
  f.app().send("b", {}, log.recorder());
  f.deliverAll();
  EXPECT_EQ(calls, std::vector<int>{2});
  EXPECT_EQ(log.replies, (std::vector<MessageBytes>{{2}, {}}));
}

TEST(InProcessMessengerTest, BothDirectionsUseTheirOwnHandlers) {
  ChannelFixture f;
  f.host().setMessageHandler("tray", [](const MessageBytes&, BinaryReply r) { r({'h'}); });
  f.app().setMessageHandler("tray", [](const MessageBytes&, BinaryReply r) { r({'a'}); });
  ReplyLog fromHost;
  ReplyLog fromApp;
  f.app().send("tray", {}, fromHost.recorder());
  f.host().send("tray", {}, fromApp.recorder());
  f.deliverAll();
  EXPECT_EQ(fromHost.replies, std::vector<MessageBytes>{{'h'}});
  EXPECT_EQ(fromApp.replies, std::vector<MessageBytes>{{'a'}});
}

TEST(InProcessMessengerTest, MessagesToADestroyedEndGetTheEmptyReply) {
  ChannelFixture f;
  f.app().setMessageHandler("events", [](const MessageBytes&, BinaryReply r) { r({1}); });
  ReplyLog log;
  f.host().send("events", {0}, log.recorder());
  // The message already waits in the app's queue; the host must still get a reply when its target
  // vanishes before delivery.
  f.messengers.app.reset();
  f.deliverAll();
  EXPECT_EQ(log.replies, std::vector<MessageBytes>{{}});
}

TEST(InProcessMessengerTest, RepliesToADestroyedEndAreDropped) {
  for (bool destroyBoth : {false, true}) {
    SCOPED_TRACE(destroyBoth);
    ChannelFixture f;
    bool replied = false;
    f.host().setMessageHandler("c", [](const MessageBytes&, BinaryReply r) { r({1}); });
    f.app().send("c", {0}, [&](MessageBytes) { replied = true; });
    f.hostRunner->runUntilIdle();  // the reply is now queued for the app
    // The runners live in the fixture and not just in the ends, so the queued reply can still be
    // run after the end is gone and must then call nothing.
    f.messengers.app.reset();
    if (destroyBoth) f.messengers.host.reset();
    f.deliverAll();
    EXPECT_FALSE(replied);
  }
}

}  // namespace
}  // namespace korvanta
