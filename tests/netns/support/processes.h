#pragma once
// Looking for processes a test's run may have left, by what their command line holds.
#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace korvanta::test {

// "pid: command line" of every process whose command line holds `text`.
inline std::string processesNaming(const std::string& text) {
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = test_support::readFile(entry.path() / "cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.find(text) != std::string::npos) found += name + ": " + line + "\n";
  }
  return found;
}

}  // namespace korvanta::test
