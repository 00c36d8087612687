#pragma once

// The life the Xray and OpenVPN backends share. Each runs its core as a child process
// and, once the connection is up, watches it with worker threads until Stop. This part
// answers the callbacks, the last error, the traffic figures and the log path, and keeps
// the core process, the running flag whose pauses Stop cuts short, the workers and the
// monitor's loop. Each backend adds what is its own: its files, how it learns that the
// tunnel works, where its figures come from.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runner/platform/os_services.h"
#include "runner/vpn/backend_reporter.h"
#include "runner/vpn/vpn_backend.h"

namespace korvanta {

class CoreBackend : public IVpnBackend {
 public:
  ~CoreBackend() override;

  TrafficStats GetTraffic() final;
  void SetLogCallback(VpnLogCallback callback) final;
  void SetStateCallback(VpnStateCallback callback) final;
  std::string LastError() final;
  std::string LogPath() final;

 protected:
  explicit CoreBackend(OsServices& os) : os_(os) {}
  CoreBackend(const CoreBackend&) = delete;
  CoreBackend& operator=(const CoreBackend&) = delete;

  // For the backend's destructor, while Stop is still its own: stops a running
  // connection without reporting it (the callbacks are dropped first).
  void stopSilently();

  // ---- the run, for Start and Stop on the window thread -----------------------------

  // Before the workers start.
  void beginRun() { running_.store(true); }
  // Clears the running flag and cuts every worker's pause short. Stop's first step, so
  // that a worker never reports the exit Stop causes as the core's own.
  void endRun();
  void startWorker(std::function<void()> work);
  void joinWorkers();
  // Closes the core's output and lets the process go. Only once the workers are joined:
  // closing the pipe while a worker reads it would race.
  void releaseCore();

  // ---- for the workers ---------------------------------------------------------------

  bool running() const { return running_.load(); }
  // Sleeps up to `ms`; false as soon as Stop clears the running flag.
  bool sleepWhileRunning(std::uint32_t ms);
  // True when `period` has passed since `last`, or nothing happened yet.
  static bool due(const std::optional<std::uint32_t>& last, std::uint32_t now, std::uint32_t period);
  void changeTraffic(const std::function<void(TrafficStats&)>& change);

  struct MonitorTimings {
    std::uint32_t periodMs = 0;
    std::uint32_t heartbeatMs = 0;
    std::uint32_t exitReportRepeatMs = 0;
  };
  struct MonitorPass {
    int number = 0;              // from 1
    std::uint32_t start = 0;     // when the monitor began, on the millisecond tick
    std::uint32_t now = 0;
    std::uint32_t elapsedMs = 0;  // now - start
  };
  // The monitor thread's loop from `start` until Stop. Every period one pass: beginPass,
  // heartbeat when one is due and a log callback is set, the connection time, sample;
  // then, once the core has ended by itself with a code that can be read, coreEnded.
  void runMonitor(const MonitorTimings& timings, std::uint32_t start);
  virtual void beginPass(const MonitorPass&) {}
  virtual void heartbeat(const MonitorPass& pass) = 0;
  virtual void sample(const MonitorPass& pass) = 0;
  // `reportDue`: the exit has not been reported within the repeat period.
  virtual void coreEnded(int exitCode, bool reportDue) = 0;

  struct OutputTimings {
    std::uint32_t readTimeoutMs = 0;  // one read waits this long, so the worker sees Stop
    std::uint32_t errorRetryMs = 0;   // the pause after a failed read
  };
  // Reads the core's output until it closes or Stop: each piece to `bytes` (when set) as
  // it comes, each whole line to `line`. Returns what was left unterminated when the
  // output closed; nullopt when Stop came first or there is no core.
  std::optional<std::string> readOutput(const OutputTimings& timings,
                                        const std::function<void(std::string_view)>& bytes,
                                        const std::function<void(const std::string&)>& line);
  // The output of a core that ended during the start (64 KiB at most), which explains
  // why: every line of it, the unterminated rest too, goes out as a log line after
  // `linePrefix`.
  std::string drainEarlyOutput(ChildProcess& child, const std::string& linePrefix);

  OsServices& os_;
  BackendReporter reporter_;
  std::unique_ptr<ChildProcess> child_;
  std::filesystem::path logPath_;  // the core's log; set and read on the window thread

 private:
  std::atomic<bool> running_{false};
  std::mutex wakeMutex_;  // with wake_: endRun interrupts the workers' pauses
  std::condition_variable wake_;
  std::vector<std::thread> workers_;

  std::mutex trafficMutex_;
  TrafficStats traffic_;
};

}  // namespace korvanta
