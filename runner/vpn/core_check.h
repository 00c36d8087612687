#pragma once

// Whether a backend's core files are in place, checked before a connect so the app can
// say what is missing instead of failing half-way through a start.

#include <filesystem>

#include "runner/vpn/vpn_backend.h"

namespace korvanta {

// True when the file's status can be read and says it exists.
bool FilePresent(const std::filesystem::path& path);

CoreCheckResult CheckXrayCore(const std::filesystem::path& coreFolder);
CoreCheckResult CheckOpenVpnCore(const std::filesystem::path& coreFolder,
                                 const std::filesystem::path& tunDevice);

}  // namespace korvanta
