#pragma once

// Whether a backend's core files are in place, checked before a connect so the app can
// say what is missing instead of failing half-way through a start.

#include <filesystem>

#include "runner/platform/file_store.h"
#include "runner/vpn/vpn_backend.h"

namespace korvanta {

CoreCheckResult CheckXrayCore(FileStore& files, const std::filesystem::path& coreFolder);
CoreCheckResult CheckOpenVpnCore(FileStore& files, const std::filesystem::path& coreFolder,
                                 const std::filesystem::path& tunDevice);

}  // namespace korvanta
