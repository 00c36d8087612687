#pragma once

// The end of OpenVPN's own log, for the message of a start that failed at once.

#include <cstddef>
#include <filesystem>
#include <string>

#include "runner/platform/file_store.h"

namespace korvanta {

// The last `lineCount` non-empty lines of the file (trailing CR and blanks removed),
// joined with " | "; only the last 600 bytes of that when it is longer (fewer when the
// cut would split a UTF-8 character). Only the last MiB of the file is read. Empty when the
// file cannot be read.
std::string ReadLogTail(FileStore& files, const std::filesystem::path& path, std::size_t lineCount);

}  // namespace korvanta
