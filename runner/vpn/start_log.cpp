#include "runner/vpn/start_log.h"

#include <cstdio>
#include <fstream>

#include "runner/platform/clock.h"
#include "runner/platform/private_folder.h"

namespace korvanta {

namespace {

// One open, append and close per line: the monitor thread and the window thread write
// without a lock, and append mode keeps each line whole.
void appendLine(const std::filesystem::path& folder, std::string_view line) {
  std::ofstream file(folder / kStartLogFileName, std::ios::out | std::ios::app | std::ios::binary);
  if (!file) return;
  std::string text(line);
  text += '\n';
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

std::string StartStepLine(std::string_view message) {
  std::string line = "[--" __DATE__ " " __TIME__ "--] ";
  line += message;
  return line;
}

std::string CheckpointLine(int stage, std::uint32_t elapsedSeconds) {
  char text[64];
  std::snprintf(text, sizeof text, "[vpn] ckpt stage=%d elapsed=%lu", stage,
                static_cast<unsigned long>(elapsedSeconds));
  return text;
}

void WriteStartStep(const std::filesystem::path& folder, std::string_view message) {
  if (folder.empty()) return;
  EnsurePrivateFolder(folder);  // a failure shows up as a failed open below
  appendLine(folder, StartStepLine(message));
}

void AppendStartLog(const std::filesystem::path& folder, std::string_view message) {
  if (folder.empty()) return;
  appendLine(folder, message);
}

void Checkpoint(const std::filesystem::path& folder, std::uint32_t baseTick, int stage) {
  const std::uint32_t elapsed = static_cast<std::uint32_t>(TickMs() - baseTick) / 1000;
  AppendStartLog(folder, CheckpointLine(stage, elapsed));
}

}  // namespace korvanta
