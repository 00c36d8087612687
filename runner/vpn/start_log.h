#pragma once

// The start log: a plain-text file in the private folder where the VPN backends record
// every step of starting, running and stopping a connection, so that a failed connect
// can be analysed afterwards even when the app module was not listening. Writing it
// never fails the caller: a file that cannot be opened is skipped silently.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "runner/platform/file_store.h"

namespace korvanta {

inline constexpr const char* kStartLogFileName = "vpn_start.log";

// "[--" + build date + " " + build time + "--] " + message: the build that wrote the
// line, not the moment (lines carry no run-time timestamp).
std::string StartStepLine(std::string_view message);

// "[vpn] ckpt stage=N elapsed=S", at most 63 characters.
std::string CheckpointLine(int stage, std::uint32_t elapsedSeconds);

// Appends StartStepLine(message) to `folder`/vpn_start.log, creating the folder (owner
// only) when missing. The caller forwards the message to its log callback itself.
void WriteStartStep(FileStore& files, const std::filesystem::path& folder, std::string_view message);

// Appends `message` unchanged as one line; does not create the folder.
void AppendStartLog(FileStore& files, const std::filesystem::path& folder, std::string_view message);

// Appends CheckpointLine(stage, whole seconds since `baseTick` on the millisecond tick).
void Checkpoint(FileStore& files, const std::filesystem::path& folder, std::uint32_t baseTick,
                int stage);

}  // namespace korvanta
