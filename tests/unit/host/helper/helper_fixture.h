#pragma once
// The helper for tests: a VPN host on the in-memory OS layer serving a socket in a
// temporary folder, with its hub, event thread and log; and a wait that runs a client's
// queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel/task_runner.h"
#include "runner/helper/client_hub.h"
#include "runner/helper/event_loop.h"
#include "runner/helper/helper_server.h"
#include "runner/vpn/vpn_host.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/host/vpn/vpn_test_support.h"

namespace korvanta::helper_test {

using namespace std::chrono_literals;

inline bool pumpUntil(QueuedTaskRunner& runner, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    runner.runUntilIdle();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The helper: a VPN host on the fake OS layer, its event thread, the hub and the server.
struct Helper {
  Helper() {
    settings.privateFolder = vpn_test::kInMemoryRoot / "state";
    settings.servesSystemProxy = false;
    host = std::make_unique<VpnHost>(os, events, settings);
    host->RegisterVpnChannels(hub);
    HelperAccess access;
    access.groupId = static_cast<std::uint32_t>(::getgid());
    server = std::make_unique<HelperServer>(hub, events, access,
                                            [this](const std::string& line) {
                                              std::lock_guard lock(logMutex);
                                              log.push_back(line);
                                            });
    std::string error;
    EXPECT_TRUE(server->listen(socket(), error)) << error;
    thread = std::thread([this] { events->run(); });
  }
  ~Helper() {
    server.reset();
    events->quit();
    thread.join();
    host.reset();
  }
  std::string socket() const { return (temp.path() / "helper.sock").string(); }

  test_support::TempDir temp{"korvanta-helper-"};
  vpn_test::InMemoryOs os;
  VpnHostSettings settings;
  std::shared_ptr<EventLoop> events = std::make_shared<EventLoop>();
  ClientHub hub{VpnHost::kEventChannel};
  std::unique_ptr<VpnHost> host;
  std::unique_ptr<HelperServer> server;
  std::thread thread;
  std::mutex logMutex;
  std::vector<std::string> log;
};

}  // namespace korvanta::helper_test
