#pragma once
// Input and exit codes shared by the korvanta-cli commands.
#include <optional>
#include <string>

namespace korvanta::cli {

enum ExitCode { kOk = 0, kNothingUsable = 1, kBadUsage = 2 };

// The whole text of FILE, or of standard input when the path is empty. Prints the reason
// and gives nothing when the file cannot be read.
std::optional<std::string> readInput(const std::string& path);

}  // namespace korvanta::cli
