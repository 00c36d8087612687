#pragma once
// The folder that holds all of Korvanta's state for the user (the preferences file, the
// CLI's run folder), so scripts and tests can keep a user's own data out of reach by
// setting KORVANTA_HOME.
#include <filesystem>

namespace korvanta::app {

// $KORVANTA_HOME (made absolute) when set and not empty. Otherwise, on Linux
// $XDG_DATA_HOME/korvanta (an absolute value only), else $HOME/.local/share/korvanta; on
// Windows the roaming application data folder (%APPDATA%)\Korvanta. Throws
// std::runtime_error when the system names no such folder.
std::filesystem::path dataFolder();

}  // namespace korvanta::app
