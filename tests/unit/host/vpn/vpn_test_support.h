#pragma once

// Shared pieces of the VPN service tests: the in-memory OS layer, shrunk timings, a
// recorder for backend callbacks and a condition wait with a generous deadline (never a
// timed assertion).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runner/platform/fake/fake_echo_check.h"
#include "runner/platform/fake/fake_file_store.h"
#include "runner/platform/fake/fake_name_resolver.h"
#include "runner/platform/fake/fake_network_config.h"
#include "runner/platform/fake/fake_process_launcher.h"
#include "runner/platform/fake/fake_proxy_settings.h"
#include "runner/platform/fake/fake_tun_devices.h"
#include "runner/platform/os_services.h"
#include "runner/vpn/vpn_backend.h"
#include "runner/vpn/xray_timings.h"
#include "tests/support/temp_dir.h"

namespace korvanta::vpn_test {

// Every part of the OS layer in memory, the file system included.
struct InMemoryOs : OsServices {
  FakeProcessLauncher launcher;
  FakeNetworkConfig netConfig;
  FakeProxySettings proxySettings;
  FakeNameResolver nameResolver;
  FakeTunDevices tun{netConfig};
  FakeEchoCheck echoCheck;
  FakeFileStore fileStore;

  ProcessLauncher& processes() override { return launcher; }
  NetworkConfig& network() override { return netConfig; }
  ProxySettings& proxy() override { return proxySettings; }
  NameResolver& resolver() override { return nameResolver; }
  TunDevices& tunDevices() override { return tun; }
  EchoCheck& echo() override { return echoCheck; }
  FileStore& files() override { return fileStore; }
};

// Where the in-memory tests put their folders; nothing is ever written there.
inline const std::filesystem::path kInMemoryRoot = "/in-memory";

using test_support::readFile;

// Every wait a few milliseconds, so a test runs the real code paths quickly.
inline XrayTimings fastTimings() {
  XrayTimings t;
  t.stabiliseMs = 200;
  t.stabilisePollMs = 2;
  t.tunnelRetryMs = 1;
  t.tunnelMaxAttempts = 80;
  t.terminateWaitMs = 10;
  t.monitorPeriodMs = 5;
  t.heartbeatMs = 20;
  t.statsPeriodMs = 5;
  t.exitReportRepeatMs = 40;
  t.fastProbePeriodMs = 2;
  t.healthPeriodMs = 5;
  t.probeTimeoutMs = 3000;
  t.logReadTimeoutMs = 5;
  t.logErrorRetryMs = 2;
  return t;
}

// A pause long enough that nothing it guards happens within a test; Stop cuts it short.
inline constexpr std::uint32_t kNever = 60 * 60 * 1000;

// Looks at `condition` until it holds, running `pump` (for example the window thread's
// queue) before each look. False only when the generous deadline passes.
inline bool waitUntil(const std::function<bool()>& condition,
                      const std::function<void()>& pump = {},
                      std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (pump) pump();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// What a backend reported through its callbacks, in order, from any thread.
class CallbackRecorder {
 public:
  struct State {
    std::string status;
    std::string error;
    std::string note;  // what `annotate` said when the state arrived
  };

  void attach(IVpnBackend& backend) {
    backend.SetLogCallback([this](const std::string& line) {
      {
        std::lock_guard lock(mutex_);
        logs_.push_back(line);
      }
      if (onLog) onLog(line);
    });
    backend.SetStateCallback([this](const std::string& status, const std::string& error) {
      std::string note = annotate ? annotate() : std::string();
      std::lock_guard lock(mutex_);
      states_.push_back({status, error, std::move(note)});
    });
  }

  std::vector<std::string> logs() const {
    std::lock_guard lock(mutex_);
    return logs_;
  }
  std::vector<State> states() const {
    std::lock_guard lock(mutex_);
    return states_;
  }
  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const State& state : states()) out.push_back(state.status);
    return out;
  }
  std::size_t countStatus(const std::string& status) const {
    std::size_t count = 0;
    for (const State& state : states()) count += state.status == status;
    return count;
  }
  std::size_t countLogs(const std::string& needle) const {
    std::size_t count = 0;
    for (const std::string& line : logs()) count += line.find(needle) != std::string::npos;
    return count;
  }
  bool hasLog(const std::string& needle) const { return countLogs(needle) > 0; }

  // Called on the reporting thread as each state arrives (for example the probe count).
  std::function<std::string()> annotate;
  // Called on the reporting thread after each log line is recorded.
  std::function<void(const std::string&)> onLog;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> logs_;
  std::vector<State> states_;
};

}  // namespace korvanta::vpn_test
