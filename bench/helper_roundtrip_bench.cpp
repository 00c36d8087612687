// A method call's round trip to the VPN service: over the helper's socket (frames on a
// Unix stream socket, the service on its event thread) against the in-process messenger
// (the same service thread, no socket). The ratio is what the socket costs per call: two
// more thread wake-ups (the reading threads) and four system calls. Calls on the VPN
// channel are a handful per connection, so the bound only guards against a regression
// such as polling.
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/ratio_report.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/stream_messenger.h"
#include "runner/helper/event_loop.h"
#include "runner/platform/local_socket.h"

namespace {

using namespace korvanta;

// Where replies land: the caller waits for each one.
class ReplyWait {
 public:
  void arrived() {
    {
      std::lock_guard lock(mutex_);
      ++arrived_;
    }
    wake_.notify_one();
  }
  void waitFor(std::uint64_t count) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t arrived_ = 0;
};

// The service's end: answers getStatus on its own event thread.
struct Service {
  Service() { thread = std::thread([this] { events->run(); }); }
  ~Service() {
    events->quit();
    thread.join();
  }
  void serve(BinaryMessenger& messenger) {
    methods = std::make_unique<MethodChannel>(messenger, "com.korvanta/vpn");
    methods->setMethodCallHandler(
        [](const MethodCall&, MethodResult result) { result.success(EncodableValue("disconnected")); });
  }
  std::shared_ptr<EventLoop> events = std::make_shared<EventLoop>();
  std::thread thread;
  std::unique_ptr<MethodChannel> methods;
};

void roundTrips(benchmark::State& state, BinaryMessenger& client) {
  MethodChannel methods(client, "com.korvanta/vpn");
  ReplyWait replies;
  std::uint64_t sent = 0;
  for (auto _ : state) {
    methods.invokeMethod("getStatus", {}, [&](const MethodReply&) { replies.arrived(); });
    replies.waitFor(++sent);
  }
}

void BM_InProcessRoundTrip(benchmark::State& state) {
  Service service;
  auto pair = InProcessMessenger::createPair(std::make_shared<ImmediateTaskRunner>(), service.events);
  service.serve(*pair.host);
  roundTrips(state, *pair.app);
}
BENCHMARK(BM_InProcessRoundTrip);

// A local socket end over one half of a socket pair.
class PairEnd final : public LocalSocketConnection {
 public:
  explicit PairEnd(int fd) : fd_(fd) {}
  ~PairEnd() override { ::close(fd_); }
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    const ssize_t got = ::recv(fd_, buffer, size, 0);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  bool write(std::span<const std::uint8_t> bytes) override {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  void shutdown() override { ::shutdown(fd_, SHUT_RDWR); }
  std::optional<PeerIdentity> peer() const override { return std::nullopt; }

 private:
  int fd_;
};

void BM_HelperSocketRoundTrip(benchmark::State& state) {
  Service service;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return state.SkipWithError("socketpair");
  StreamMessenger helper(std::make_unique<PairEnd>(fds[0]), service.events);
  StreamMessenger client(std::make_unique<PairEnd>(fds[1]), std::make_shared<ImmediateTaskRunner>());
  service.serve(helper);
  helper.start();
  client.start();
  roundTrips(state, client);
}
BENCHMARK(BM_HelperSocketRoundTrip);

}  // namespace

int main(int argc, char** argv) {
  return korvanta::bench::runWithRatios(
      argc, argv, {{"helper socket round trip / in-process", "BM_HelperSocketRoundTrip",
                    "BM_InProcessRoundTrip", 10.0}});
}
