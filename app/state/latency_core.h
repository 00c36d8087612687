#pragma once
// One run of the Xray core as a child of this process, for measuring nodes through it:
// the configuration goes to a private temporary file that lives only until the core
// listens, and stop() ends the core (terminate, then kill) so nothing is left running.
#include <QCoroTask>
#include <QProcess>
#include <QTemporaryFile>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/base/core/json.h"

namespace korvanta::app {

class LatencyCoreRun {
 public:
  explicit LatencyCoreRun(std::filesystem::path coreFile);
  // Kills a core still running; stop() is the orderly way.
  ~LatencyCoreRun();
  LatencyCoreRun(const LatencyCoreRun&) = delete;
  LatencyCoreRun& operator=(const LatencyCoreRun&) = delete;

  // Starts the core on `config`. True once every port of `ports` on 127.0.0.1 accepts a
  // connection; false when the file cannot be written, the core does not start or exits,
  // or a port is still closed after `listenTimeout`. The file is gone either way.
  QCoro::Task<bool> start(const Json& config, std::vector<quint16> ports,
                          std::chrono::milliseconds listenTimeout);
  // Terminates the core, kills it when it has not ended after `grace`, and waits for it.
  QCoro::Task<> stop(std::chrono::milliseconds grace);

  bool running() const { return process_.state() != QProcess::NotRunning; }

 private:
  QCoro::Task<bool> waitUntilListening(std::vector<quint16> ports, std::chrono::milliseconds timeout);

  std::filesystem::path coreFile_;
  QProcess process_;
  std::unique_ptr<QTemporaryFile> configFile_;
};

}  // namespace korvanta::app
