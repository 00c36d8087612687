#pragma once
// The Linux side of autostart.h: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/korvanta.desktop (else ~/.config/autostart/…).
#include <filesystem>
#include <string>

#include "app/base/desktop/autostart.h"

namespace korvanta::app::autostart {

// Where the entry lives; throws std::runtime_error when no configuration folder is known
// (no absolute XDG_CONFIG_HOME and no home folder).
std::filesystem::path entryPath();

// The entry's text for `executable`, its path quoted as the desktop entry format asks.
// Throws std::invalid_argument for a relative path or one with control characters,
// which an Exec line cannot carry.
std::string desktopEntry(const std::filesystem::path& executable);

}  // namespace korvanta::app::autostart
