/*
 * Checks how state and log reports reach callbacks that can be set late or replaced while another
 * thread is reporting. A one-time state report is tied to a flag held by the caller, which is set
 * only when a state listener got the report. Replacing a log callback has to block until a call
 * already running in it has returned, so that its owner can then release what it uses.
 */
#include "runner/vpn/backend_reporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace korvanta {
namespace {

TEST(BackendReporterTest, StateOnceWaitsForAListenerAndIsSentOnlyOnce) {
  BackendReporter reporter;
  std::atomic<bool> sent{false};
  std::vector<std::string> events;

  // Nobody listens yet: the report must stay available for a later listener.
  reporter.setLogCallback([&](const std::string& line) { events.push_back("log:" + line); });
  // The log line is held back along with the state; otherwise the later attempt would write
  // "verified" a second time.
  EXPECT_FALSE(reporter.sendStateOnce(sent, "connected", "", "verified"));
  EXPECT_FALSE(sent.load());
  EXPECT_TRUE(events.empty());

  reporter.setStateCallback([&](const std::string& status, const std::string& error) {
    events.push_back("state:" + status + "/" + error);
  });
  EXPECT_TRUE(reporter.sendStateOnce(sent, "connected", "", "verified"));
  EXPECT_TRUE(sent.load());
  EXPECT_FALSE(reporter.sendStateOnce(sent, "connected", "", "verified"));
  // The log line comes before the state it explains.
  EXPECT_EQ(events, (std::vector<std::string>{"log:verified", "state:connected/"}));
}

TEST(BackendReporterTest, ReplacingACallbackWaitsUntilItsRunningCallHasReturned) {
  BackendReporter reporter;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished{false};
  std::atomic<int> calls{0};
  reporter.setLogCallback([&](const std::string&) {
    ++calls;
    // A promise can be fulfilled only once, so a second call of this callback would throw here.
    entered.set_value();
    released.wait();
    finished.store(true);
  });

  std::thread worker([&] { reporter.sendLog("line"); });
  // Makes sure the callback is already running before the replacement starts; otherwise there
  // would be nothing to wait for.
  entered.get_future().wait();

  std::atomic<bool> replacing{false};
  bool finishedWhenReplaced = false;
  std::thread window([&] {
    replacing.store(true);
    reporter.setLogCallback(nullptr);
    // Sampled as soon as the replacement returns. A plain bool will do, because it is read only
    // after the thread is joined.
    finishedWhenReplaced = finished.load();
  });
  while (!replacing.load()) std::this_thread::yield();
  // Gives a replacement that does not wait the chance to return early; a correct one
  // passes however long this takes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Must come before the joins: the worker sits in the callback until this is set, and the
  // replacement waits for the worker.
  release.set_value();
  worker.join();
  window.join();

  EXPECT_TRUE(finishedWhenReplaced);
  reporter.sendLog("after");
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace korvanta
