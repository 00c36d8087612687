#pragma once
// Starting the app when the user signs in. Plain C++, no Qt; one implementation per system:
//   Linux:   an XDG autostart entry whose Exec line runs the program (autostart_xdg.h).
//   Windows: the value "Korvanta" of the user's Run key
//            (HKCU\Software\Microsoft\Windows\CurrentVersion\Run), holding the quoted
//            program path (autostart_run_key.h).
#include <filesystem>

namespace korvanta::app::autostart {

// The running program's path; throws std::runtime_error when unknown.
std::filesystem::path currentExecutable();

// Writes the entry for `executable` (replacing any, whole: a reader never sees half of
// one) or removes it; removing a missing entry is no error. Throws std::invalid_argument
// for a path the entry cannot carry (relative, control characters), std::runtime_error
// with the reason when the entry cannot be written.
void setEnabled(bool enabled, const std::filesystem::path& executable);
// The same for the running program.
void setEnabled(bool enabled);

bool isEnabled();

}  // namespace korvanta::app::autostart
