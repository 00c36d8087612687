#pragma once
// The helper for tests: a VPN host on the in-memory OS layer serving a socket in a
// temporary folder, with its hub, event thread and log; and a wait that runs a client's
// queue.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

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

// Who may call a helper made for a test: this test program, as it runs.
inline HelperAccess TestCallerAccess() {
  HelperAccess access;
#ifdef _WIN32
  wchar_t program[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  access.programFolder = std::filesystem::path(std::wstring(program, length)).parent_path();
#else
  access.groupId = static_cast<std::uint32_t>(::getgid());
#endif
  return access;
}

// How the helper's log names this process when it attaches.
inline std::string OwnCallerInLog() {
#ifdef _WIN32
  return "client pid " + std::to_string(GetCurrentProcessId());
#else
  return "client uid " + std::to_string(::getuid());
#endif
}

// The helper: a VPN host on the fake OS layer, its event thread, the hub and the server.
struct Helper {
  explicit Helper(HelperAccess access = TestCallerAccess()) {
    settings.privateFolder = vpn_test::kInMemoryRoot / "state";
    settings.servesSystemProxy = false;
    host = std::make_unique<VpnHost>(os, events, settings);
    host->RegisterVpnChannels(hub);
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
  // A path of the test's own: a socket in its folder, or a pipe named after that folder.
  std::string socket() const {
#ifdef _WIN32
    return R"(\\.\pipe\)" + temp.path().filename().string();
#else
    return (temp.path() / "helper.sock").string();
#endif
  }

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
