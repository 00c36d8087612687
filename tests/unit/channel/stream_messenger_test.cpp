// Two messenger ends over a real socket pair (loopback TCP on Windows): messages, replies and events cross it, and
// a peer that writes bytes no messenger would write loses its connection and nothing else.
#include "channel/stream_messenger.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "channel/message_frame.h"
#include "channel/method_channel.h"
#include "tests/support/test_sockets.h"

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using test_support::SocketHandle;

// A stream socket as the messenger's stream.
class SocketStream final : public MessageStream {
 public:
  // Takes ownership of the socket: the destructor closes it, so callers must not close the same
  // handle themselves.
  explicit SocketStream(SocketHandle fd) : fd_(fd) {}
  ~SocketStream() override { test_support::closeSocket(fd_); }
  // Blocks until some bytes arrive and may return fewer than size. A closed connection and a
  // receive error both come back as 0, which ends the stream for the caller; an interrupted call
  // is simply repeated.
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    long got;
    do got = ::recv(fd_, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
    while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  // A socket may accept only part of the data, so the span is advanced by what was sent until it
  // is empty. On false, some of the bytes may already be on their way, and the stream cannot be
  // resumed at a frame boundary.
  bool write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const long sent = ::send(fd_, reinterpret_cast<const char*>(bytes.data()),
                               static_cast<int>(bytes.size()), test_support::kNoSignal);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // The handle itself is left to the destructor, so a read still in progress is not working on a
  // handle that has been closed.
  void shutdown() override { test_support::shutdownSocket(fd_); }

 private:
  SocketHandle fd_;
};

// Runs queued tasks until `done` holds or two seconds pass.
bool pumpUntil(const std::vector<QueuedTaskRunner*>& runners, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  // The condition is tested before the deadline, so one that already holds succeeds without
  // running a task. Tasks run on the calling thread, which is why the callbacks and conditions in
  // these tests share plain vectors without locks.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (QueuedTaskRunner* runner : runners) runner->runUntilIdle();
    // Gives the other end time to deliver bytes and queue new tasks before the next round.
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Both ends of one connection. The messengers are declared last so that they are destroyed first,
// while the runners and the vectors written by the close callbacks still exist. Those callbacks
// capture this, so an Ends must stay where it was built once started.
struct Ends {
  Ends() {
    SocketHandle fds[2] = {test_support::kNoSocket, test_support::kNoSocket};
    // EXPECT is used because the fatal ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(test_support::socketPair(fds));
    app = std::make_unique<StreamMessenger>(std::make_unique<SocketStream>(fds[0]), appRunner);
    host = std::make_unique<StreamMessenger>(std::make_unique<SocketStream>(fds[1]), hostRunner);
  }
  // Kept apart from the constructor so that a test can register its handlers before any bytes are
  // read; a message that found no handler would be answered empty.
  void start() {
    app->start([this](const std::string& why) { appClosed.push_back(why); });
    host->start([this](const std::string& why) { hostClosed.push_back(why); });
  }
  bool pump(const std::function<bool()>& done) { return pumpUntil({appRunner.get(), hostRunner.get()}, done); }

  std::shared_ptr<QueuedTaskRunner> appRunner = std::make_shared<QueuedTaskRunner>();
  std::shared_ptr<QueuedTaskRunner> hostRunner = std::make_shared<QueuedTaskRunner>();
  std::vector<std::string> appClosed, hostClosed;
  std::unique_ptr<StreamMessenger> app, host;
};

TEST(StreamMessenger, MethodCallsAndEventsCrossTheStream) {
  Ends e;
  MethodChannel hostMethods(*e.host, "com.korvanta/vpn");
  hostMethods.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    result.success(EncodableValue(call.method + " done"));
  });
  std::vector<MessageBytes> events;
  e.app->setMessageHandler("com.korvanta/vpn_events",
                           [&](const MessageBytes& message, BinaryReply) { events.push_back(message); });
  e.start();

  MethodChannel appMethods(*e.app, "com.korvanta/vpn");
  std::vector<std::string> answers;
  for (const char* method : {"startVpn", "getStatus"})
    appMethods.invokeMethod(method, {}, [&](const MethodReply& reply) {
      answers.push_back(reply.value.asString());
    });
  // Events flow from the host while calls flow from the app, so both directions are busy on the
  // same stream.
  for (std::uint8_t i = 0; i < 50; ++i) e.host->send("com.korvanta/vpn_events", {i});
  // Waits for both counts, since replies and events reach the app in no fixed order relative to
  // each other. Within each kind the order is checked below.
  ASSERT_TRUE(e.pump([&] { return answers.size() == 2 && events.size() == 50; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"startVpn done", "getStatus done"}));
  for (std::uint8_t i = 0; i < 50; ++i) EXPECT_EQ(events[i], MessageBytes{i}) << "in order";
}

TEST(StreamMessenger, EveryMessageIsAnsweredExactlyOnce) {
  Ends e;
  BinaryReply kept;
  e.host->setMessageHandler("drops", [](const MessageBytes&, BinaryReply) {});
  e.host->setMessageHandler("twice", [](const MessageBytes&, BinaryReply reply) {
    reply({1});
    reply({2});
  });
  e.host->setMessageHandler("later", [&](const MessageBytes&, BinaryReply reply) { kept = reply; });
  e.start();

  std::map<std::string, std::vector<MessageBytes>> replies;
  // The channel name is captured by value because the loop variable is gone by the time a reply
  // arrives.
  for (const char* channel : {"none", "drops", "twice", "later"})
    e.app->send(channel, {0}, [&, channel](MessageBytes reply) { replies[channel].push_back(reply); });
  // Three of the four are answered without help. The map gains an entry only when a reply comes,
  // so size 3 together with kept means that "later" has been handled but is still unanswered.
  ASSERT_TRUE(e.pump([&] { return replies.size() == 3 && kept; }));
  kept({7});
  // Letting go of the last copy after it has answered must not send an empty reply as well.
  kept = nullptr;
  // A message too large to frame is answered empty at once and the stream stays up.
  e.app->send("twice", MessageBytes(kMaxFrameBytes), [&](MessageBytes reply) {
    replies["huge"].push_back(reply);
  });
  ASSERT_TRUE(e.pump([&] { return replies.size() == 5; }));
  // The waits above stop as soon as each channel has one reply. This pause lets a surplus one
  // arrive, and the exact comparisons below would then show it.
  std::this_thread::sleep_for(20ms);  // nothing more may arrive
  e.appRunner->runUntilIdle();
  EXPECT_EQ(replies["none"], std::vector<MessageBytes>{MessageBytes{}});
  EXPECT_EQ(replies["drops"], std::vector<MessageBytes>{MessageBytes{}});
  EXPECT_EQ(replies["twice"], std::vector<MessageBytes>{MessageBytes{1}});
  EXPECT_EQ(replies["later"], std::vector<MessageBytes>{MessageBytes{7}});
  EXPECT_EQ(replies["huge"], std::vector<MessageBytes>{MessageBytes{}});
  EXPECT_TRUE(e.app->isOpen());
}

struct HostileCase {
  const char* name;
  MessageBytes bytes;
  std::string reason;
};

// The helper's side of one connection: a peer writing bad bytes is cut off with the
// reason, and what it had asked is never answered.
TEST(StreamMessenger, BadBytesEndThatStreamOnly) {
  // Lengths are read big-endian: four bytes of 0xEE make 4008636142, and 0x00500000 is 5242880.
  // "Truncated" announces 40 bytes and sends two, so nothing is wrong with it until the connection
  // ends.
  const std::vector<HostileCase> cases = {
      {"Garbage", MessageBytes(64, 0xEE), "frame of 4008636142 bytes over the limit"},
      {"OverTheLimit", {0x00, 0x50, 0x00, 0x00}, "frame of 5242880 bytes over the limit"},
      {"UnknownKind", {0, 0, 0, 8, 9, 0, 0, 0, 1, 0, 1, 'c'}, "unknown frame kind 9"},
      {"ReplyToNothing", EncodeFrame({FrameKind::Reply, 77, "", {1}}).value(),
       "reply to an unknown message 77"},
      {"Truncated", {0, 0, 0, 40, 1, 0}, "connection closed"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    SocketHandle fds[2] = {test_support::kNoSocket, test_support::kNoSocket};
    ASSERT_TRUE(test_support::socketPair(fds));
    auto runner = std::make_shared<QueuedTaskRunner>();
    StreamMessenger helper(std::make_unique<SocketStream>(fds[0]), runner);
    int handled = 0;
    helper.setMessageHandler("c", [&](const MessageBytes&, BinaryReply reply) {
      ++handled;
      reply({1});
    });
    std::vector<std::string> closed;
    helper.start([&](const std::string& why) { closed.push_back(why); });
    std::vector<MessageBytes> owed;
    // A request of the helper's own, left open on purpose: when the stream ends it must be
    // answered empty and not left hanging.
    helper.send("c", {5}, [&](MessageBytes reply) { owed.push_back(reply); });

    MessageBytes bytes = EncodeFrame({FrameKind::Message, 1, "c", {}}).value();
    // The good frame and the bad bytes go out in one send, so the helper has to serve the first
    // even when both arrive together.
    bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    ASSERT_EQ(::send(fds[1], reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                     test_support::kNoSignal),
              static_cast<long>(bytes.size()));
    // Only this case needs the peer to stop sending, because an incomplete frame looks like a slow
    // one. In the others the helper has to end the stream by itself while the peer is still
    // connected.
    if (std::string(c.name) == "Truncated") {
#ifdef _WIN32
      ::shutdown(fds[1], SD_SEND);
#else
      ::shutdown(fds[1], SHUT_WR);
#endif
    }
    // The close callback and the empty answer may be separate tasks, so both are awaited before
    // anything is compared.
    ASSERT_TRUE(pumpUntil({runner.get()}, [&] { return !closed.empty() && !owed.empty(); }));
    EXPECT_EQ(closed, std::vector<std::string>{c.reason});
    EXPECT_EQ(handled, 1) << "the good message before the bad bytes is served";
    EXPECT_EQ(owed, std::vector<MessageBytes>{MessageBytes{}});
    EXPECT_FALSE(helper.isOpen());
    // Only the test's end is closed here; fds[0] belongs to the SocketStream inside helper.
    test_support::closeSocket(fds[1]);
  }
}

TEST(StreamMessenger, APeerThatGoesAwayAnswersWhatItOwedEmpty) {
  Ends e;
  e.host->setMessageHandler("slow", [](const MessageBytes&, BinaryReply) {});
  e.start();
  std::vector<MessageBytes> replies;
  e.app->send("never-sent-back", {1}, [&](MessageBytes reply) { replies.push_back(reply); });
  // Destroying the messenger also destroys its stream and closes the socket. The host's runner has
  // not been pumped since start(), so no handler there has run. It stays in use by pump(), which
  // will run whatever was queued for the messenger that is gone.
  e.host.reset();  // the helper went away
  ASSERT_TRUE(e.pump([&] { return !replies.empty() && !e.appClosed.empty(); }));
  EXPECT_EQ(replies, std::vector<MessageBytes>{MessageBytes{}});
  EXPECT_EQ(e.appClosed, std::vector<std::string>{"connection closed"});
  // Later sends are answered empty without a stream.
  e.app->send("c", {1}, [&](MessageBytes reply) { replies.push_back(reply); });
  // The callback for a send after the close also arrives through the runner, so it has to be
  // pumped for like any other reply.
  ASSERT_TRUE(e.pump([&] { return replies.size() == 2; }));
  EXPECT_EQ(replies[1], MessageBytes{});
}

}  // namespace
}  // namespace korvanta
