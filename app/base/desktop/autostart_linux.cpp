/*
 * Turns autostart on by writing a desktop entry and off by deleting it; whether that file exists
 * is the whole state, and nothing is cached. Enabling runs in a fixed order: find the entry's
 * path, build and check its text, create the folder, then write a temporary file and rename it
 * over the entry. A program path that is refused therefore leaves the disk untouched.
 */
#include "app/base/desktop/autostart_xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace korvanta::app::autostart {

namespace {

constexpr const char* kEntryName = "korvanta.desktop";

// An empty HOME counts as unset and falls through to the password database; an empty result means
// neither source gave a folder.
std::filesystem::path homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
    return entry->pw_dir;
  return {};
}

// The Exec argument: quoted when it holds a reserved character, with the characters that
// stay special inside quotes escaped; then backslashes doubled once more for the string
// value, and "%" doubled because it starts a field code.
std::string execArgument(const std::string& path) {
  static const std::string kReserved = " \t\"'\\><~|&;$*?#()`";
  const bool quote = path.find_first_of(kReserved) != std::string::npos;
  std::string argument;
  if (quote) argument += '"';
  for (const char c : path) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    argument += c;
  }
  if (quote) argument += '"';
  // This pass must come after the quoting, since it also doubles the backslashes added there:
  // /opt/a $b becomes "/opt/a \$b" above and "/opt/a \\$b" here.
  std::string value;
  for (const char c : argument) {
    if (c == '\\') value += "\\\\";
    else if (c == '%') value += "%%";
    else value += c;
  }
  return value;
}

// The temporary file sits beside the target, because a rename replaces a file in one step only
// within one file system. The process id keeps two running processes from sharing a temporary
// name.
void writeAtomically(const std::filesystem::path& file, const std::string& text) {
  const std::filesystem::path temp =
      file.parent_path() / (file.filename().string() + ".tmp-" + std::to_string(::getpid()));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing now brings a write error, such as a full disk, into the stream state while the old
    // entry is still in place.
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw std::runtime_error("cannot write " + temp.string());
    }
  }
  if (FILE* handle = std::fopen(temp.c_str(), "rb")) {
    ::fsync(::fileno(handle));
    std::fclose(handle);
  }
  std::error_code error;
  std::filesystem::rename(temp, file, error);
  if (error) {
    // A separate error code keeps the cleanup from overwriting the rename's reason, which the
    // message below reports.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw std::runtime_error("cannot replace " + file.string() + ": " + error.message());
  }
}

}  // namespace

std::filesystem::path entryPath() {
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    const std::filesystem::path folder(config);
    if (folder.is_absolute()) return folder / "autostart" / kEntryName;
  }
  const std::filesystem::path home = homeFolder();
  if (home.empty()) throw std::runtime_error("no home folder for the autostart entry");
  return home / ".config" / "autostart" / kEntryName;
}

std::string desktopEntry(const std::filesystem::path& executable) {
  const std::string path = executable.string();
  if (!executable.is_absolute())
    throw std::invalid_argument("the autostart program must be an absolute path: " + path);
  // Read as unsigned, so UTF-8 bytes from 0x80 up are not negative and mistaken for control
  // characters.
  for (const unsigned char c : path)
    if (c < 0x20 || c == 0x7f)
      throw std::invalid_argument("the autostart program path holds a control character");
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Korvanta\n"
         "Comment=Korvanta VPN\n"
         "Exec=" + execArgument(path) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::filesystem::path currentExecutable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty())
    throw std::runtime_error("cannot find the running program: " + error.message());
  return path;
}

void setEnabled(bool enabled, const std::filesystem::path& executable) {
  const std::filesystem::path file = entryPath();
  std::error_code error;
  if (!enabled) {
    // Removing a missing file sets no error, so switching off twice succeeds.
    std::filesystem::remove(file, error);
    if (error) throw std::runtime_error("cannot remove " + file.string() + ": " + error.message());
    return;
  }
  const std::string text = desktopEntry(executable);
  std::filesystem::create_directories(file.parent_path(), error);
  if (error)
    throw std::runtime_error("cannot create " + file.parent_path().string() + ": " +
                             error.message());
  writeAtomically(file, text);
}

// The contents are not read: any regular file at the path counts as enabled. A failed file query
// gives false, but entryPath can still throw.
bool isEnabled() {
  std::error_code error;
  return std::filesystem::is_regular_file(entryPath(), error);
}

}  // namespace korvanta::app::autostart
