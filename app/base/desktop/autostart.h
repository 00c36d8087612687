#pragma once
// Starting the app at sign-in on Linux desktops: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/korvanta.desktop (else ~/.config/autostart/…), whose Exec
// line runs the given executable. Plain C++, no Qt.
#include <filesystem>
#include <string>

namespace korvanta::app::autostart {

// Where the entry lives; throws std::runtime_error when no configuration folder is known
// (no absolute XDG_CONFIG_HOME and no home folder).
std::filesystem::path entryPath();

// The entry's text for `executable`, its path quoted as the desktop entry format asks.
// Throws std::invalid_argument for a relative path or one with control characters,
// which an Exec line cannot carry.
std::string desktopEntry(const std::filesystem::path& executable);

// The running program's path (/proc/self/exe); throws std::runtime_error when unknown.
std::filesystem::path currentExecutable();

// Writes the entry (replacing any, through a temporary file and a rename, so a reader
// never sees half a file) or removes it; removing a missing entry is no error. Throws
// std::runtime_error with the reason when the folder or file cannot be written.
void setEnabled(bool enabled, const std::filesystem::path& executable);
void setEnabled(bool enabled);

bool isEnabled();

}  // namespace korvanta::app::autostart
