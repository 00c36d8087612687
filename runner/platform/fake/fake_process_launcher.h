#pragma once

// Scriptable child processes for unit tests. Nothing is executed: a spawned
// FakeChildProcess plays its script (output chunks, then an exit after some time with a
// code) against the real clock, and the launcher records every spec it was given.
//
//   FakeProcessLauncher launcher;
//   launcher.setScript({.outputChunks = {"started\n"}, .exitAfterMs = 1000, .exitCode = 23});
//   launcher.refuseSpawns(SysStatus::fromErrno(ENOENT));   // spawn() answers nullptr
//   launcher.setStatsOutput("{\"stat\": []}");             // what "api statsquery" prints
//   launcher.onSpawn([](const ProcessSpec& spec) { … });  // sees the scene as a child would
//   auto child = launcher.lastChild();                     // the last non-query child
//   child->pushOutput("late line\n"); child->exitNow(0);
//
// Children started with the arguments "api statsquery ..." are statistics queries: they
// print the chosen text at once and exit with code 0 (nothing printed when the text is
// unset). Every other spawn plays the current script. All methods are thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/platform/process.h"

namespace korvanta {

struct FakeProcessScript {
  std::vector<std::string> outputChunks;     // readable at once, one chunk per read
  std::optional<std::uint32_t> exitAfterMs;  // absent: runs until terminated
  int exitCode = 0;
  bool exitCodeReadable = true;  // false: exitCode() stays absent after the exit
};

class FakeChildProcess final : public ChildProcess {
 public:
  FakeChildProcess(int pid, FakeProcessScript script);

  int pid() const override { return pid_; }
  bool waitForExit(std::uint32_t timeoutMs) override;
  std::optional<int> exitCode() override;
  // Ends the child at once with 128 + SIGTERM, as a child that obeys SIGTERM does.
  void terminate(std::uint32_t waitMs) override;
  OutputRead readOutput(char* buffer, std::size_t size, std::uint32_t timeoutMs) override;
  void closeOutput() override;

  // Test controls.
  void pushOutput(std::string chunk);
  // Ends the child now; an absent code is one the system cannot report.
  void exitNow(std::optional<int> code);

  int terminateCount() const;
  bool outputClosed() const;
  bool exited();

 private:
  using Clock = std::chrono::steady_clock;
  // Applies a scripted exit whose time has come; mutex_ held.
  bool exitedLocked();

  const int pid_;
  const Clock::time_point started_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  FakeProcessScript script_;
  std::deque<std::string> output_;
  bool ended_ = false;
  std::optional<int> code_;
  bool outputClosed_ = false;
  int terminateCount_ = 0;
};

class FakeProcessLauncher final : public ProcessLauncher {
 public:
  std::unique_ptr<ChildProcess> spawn(const ProcessSpec& spec, SysStatus& error) override;
  // A child that has not exited reads as its program, started at its pid.
  std::optional<ProcessIdentity> identify(int pid) override;
  // Ends such a child as terminate() does.
  bool end(const ProcessIdentity& process, std::uint32_t waitMs) override;

  // The script of every later non-query child.
  void setScript(FakeProcessScript script);
  // Every later spawn fails with `error`; a success status allows spawning again.
  void refuseSpawns(SysStatus error);
  // What statistics queries print; absent: they print nothing.
  void setStatsOutput(std::optional<std::string> text);
  // Called with every spec as spawn() begins, on the spawning thread, without the
  // launcher's lock: what a child would find when it starts.
  void onSpawn(std::function<void(const ProcessSpec&)> observer);

  std::vector<ProcessSpec> specs() const;
  // Spawns that were not statistics queries.
  std::size_t runSpawnCount() const;
  std::size_t statsQueryCount() const;
  // The last child started for a non-query spec; it stays observable after its owner
  // dropped it.
  std::shared_ptr<FakeChildProcess> lastChild() const;

  static bool isStatsQuery(const ProcessSpec& spec);

 private:
  mutable std::mutex mutex_;
  FakeProcessScript script_;
  SysStatus refusal_;
  std::optional<std::string> statsOutput_;
  std::function<void(const ProcessSpec&)> spawnObserver_;
  std::vector<ProcessSpec> specs_;
  std::size_t runSpawns_ = 0;
  std::size_t statsQueries_ = 0;
  std::shared_ptr<FakeChildProcess> lastChild_;
  // Every non-query child with its program, for identify() and end().
  std::vector<std::pair<std::shared_ptr<FakeChildProcess>, std::string>> running_;
  int nextPid_ = 1000;
};

}  // namespace korvanta
