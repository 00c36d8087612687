#pragma once
// Whether this user may start the program in `file`: its execute permission on Linux; on
// Windows, where running is not a permission of its own, that it is a file at all.
#include <filesystem>

namespace korvanta::app {

bool userMayRun(const std::filesystem::path& file);

}  // namespace korvanta::app
