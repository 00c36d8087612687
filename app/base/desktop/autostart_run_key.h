#pragma once
// The Windows side of autostart.h: a string value under HKEY_CURRENT_USER whose data is the
// command the system runs at sign-in. The functions take the key and value to use, so the
// tests work on a scratch key of their own rather than the user's real Run key.
#include <filesystem>
#include <optional>
#include <string>

#include "app/base/desktop/autostart.h"

namespace korvanta::app::autostart {

struct RunKeyLocation {
  std::wstring subkey;     // under HKEY_CURRENT_USER
  std::wstring valueName;
};

// Software\Microsoft\Windows\CurrentVersion\Run, value "Korvanta".
const RunKeyLocation& userRunKey();

// The value's data for `executable`: its path in double quotes, so a path with spaces is
// one program, not a program and arguments. Throws std::invalid_argument for a relative
// path or one holding a double quote or a control character.
std::wstring runCommand(const std::filesystem::path& executable);

// setEnabled() and isEnabled() at `location`; the key is created on demand.
void setEnabledAt(const RunKeyLocation& location, bool enabled,
                  const std::filesystem::path& executable);
bool isEnabledAt(const RunKeyLocation& location);

// The command stored at `location`; nothing when there is no such string value.
std::optional<std::wstring> commandAt(const RunKeyLocation& location);

}  // namespace korvanta::app::autostart
