#pragma once

// The folder of the running executable: where the cores are looked for by default.

#include <filesystem>

namespace korvanta {

// The executable's full path cut before its last separator; empty when the system
// cannot say where the executable lies.
std::filesystem::path ExeDirectory();

}  // namespace korvanta
