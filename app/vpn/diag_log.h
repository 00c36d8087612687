#pragma once
// After every connect attempt, a snapshot of the machine's network state (addresses,
// routes, DNS, sockets, a fetch through the tunnel, the core's process) appended as plain
// text to diag.log in the private working folder, each line mirrored to the console. It
// never affects the connection and never reports an error to the user.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/core/date_time.h"

namespace korvanta::app {

// The programs the report runs, found through PATH unless given with a folder.
struct DiagTools {
  QString ip = QStringLiteral("ip");
  QString resolvectl = QStringLiteral("resolvectl");
  QString cat = QStringLiteral("cat");
  QString ss = QStringLiteral("ss");
  QString curl = QStringLiteral("curl");
  QString getent = QStringLiteral("getent");
  QString ps = QStringLiteral("ps");
  QString nft = QStringLiteral("nft");
};

struct DiagLogSettings {
  // The user's private working folder, and how to create it when missing: an error text,
  // or empty when it is ready. Without one the folder is created with std::filesystem.
  std::filesystem::path folder;
  std::function<std::string(const std::filesystem::path&)> prepareFolder;
  std::string probeHost = "www.google.com";
  std::string probeUrl = "https://www.google.com/generate_204";
  // Plain HTTP to an address, so it works without DNS.
  std::string traceUrl = "http://1.1.1.1/cdn-cgi/trace";
  // Shown when resolvectl is missing or fails.
  std::string resolvConf = "/etc/resolv.conf";
  // Each command's limit; a command still running then is recorded as timed out and ended.
  std::chrono::milliseconds commandLimit{12000};
  DiagTools tools;
};

// One command of the report: its section title, and the program with fixed arguments.
struct DiagCommand {
  std::string title;
  QString program;
  QStringList arguments;
};

struct DiagCommandResult {
  int exitCode = 0;
  std::string output;
  std::string errorOutput;
};

class DiagLog {
 public:
  static constexpr const char* kFileName = "diag.log";
  static constexpr const char* kRoutesFileName = "routes.txt";
  static constexpr int kTimedOutExitCode = 124;

  explicit DiagLog(DiagLogSettings settings = {});

  // Appends one report for a connect of `node` that ended with `outcome`; `family` is
  // given for "connected" and time-out outcomes. Never throws.
  QCoro::Task<void> runAfterConnect(std::string node, std::string outcome,
                                    std::optional<std::string> family = std::nullopt);

  std::filesystem::path filePath() const { return folder_ / kFileName; }
  std::filesystem::path routesFilePath() const { return folder_ / kRoutesFileName; }
  const DiagLogSettings& settings() const { return settings_; }

  // The sections that run after the route table, in order (the resolver configuration
  // fallback and the OpenVPN log are added by the run itself).
  std::vector<DiagCommand> commandsAfterRoutes(const std::string& family) const;

  // Local time "2025-03-07 09:05:02".
  static std::string stamp(DateTime time);

  // Runs `command` with the given limit: its result, or why it could not be started or
  // run (`failure`).
  struct Run {
    std::optional<DiagCommandResult> result;
    std::string failure;
  };
  static QCoro::Task<Run> run(DiagCommand command, std::chrono::milliseconds limit);

 private:
  // An error text, or empty when the folder is ready.
  std::string prepareFolder() const;

  DiagLogSettings settings_;
  std::filesystem::path folder_;
};

}  // namespace korvanta::app
