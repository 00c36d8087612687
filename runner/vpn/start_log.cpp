#include "runner/vpn/start_log.h"

#include <cstdio>

#include "runner/platform/clock.h"

namespace korvanta {

namespace {

// One append per line: the monitor thread and the window thread write without a lock,
// and an append keeps each line whole.
void appendLine(FileStore& files, const std::filesystem::path& folder, std::string_view line) {
  std::string text(line);
  text += '\n';
  files.append(folder / kStartLogFileName, text);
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

void WriteStartStep(FileStore& files, const std::filesystem::path& folder, std::string_view message) {
  if (folder.empty()) return;
  files.ensurePrivateFolder(folder);  // a failure shows up as a failed append below
  appendLine(files, folder, StartStepLine(message));
}

void AppendStartLog(FileStore& files, const std::filesystem::path& folder, std::string_view message) {
  if (folder.empty()) return;
  appendLine(files, folder, message);
}

void Checkpoint(FileStore& files, const std::filesystem::path& folder, std::uint32_t baseTick,
                int stage) {
  const std::uint32_t elapsed = static_cast<std::uint32_t>(TickMs() - baseTick) / 1000;
  AppendStartLog(files, folder, CheckpointLine(stage, elapsed));
}

}  // namespace korvanta
