#pragma once
// Behaviour switches that tests set through environment variables (listed in main.cpp).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace korvanta::tools {

struct TestControls {
  // The core's exit code for failures it reports while starting.
  static constexpr int kDefaultExitCode = 23;

  std::optional<int> exitCode;
  std::optional<std::chrono::milliseconds> exitAfter;
  bool exitBeforeTun = false;
  unsigned floodAccessLines = 0;
  std::chrono::milliseconds dnsDelay{0};
  bool dnsDrop = false;
  bool ignoreSigterm = false;
  // Pause between bringing the tun device up and adding its addresses.
  std::chrono::milliseconds addressDelay{0};

  // Whether the process ends by itself (after exitAfter, or at once).
  bool scheduledExit() const { return exitBeforeTun || exitCode || exitAfter; }
  int scheduledExitCode() const { return exitCode.value_or(kDefaultExitCode); }

  // Values that do not parse are reported in `complaints` and left unset.
  static TestControls fromEnvironment(std::vector<std::string>& complaints);
};

}  // namespace korvanta::tools
