/*
 * Keeps autostart as one string value in the user's registry and reads it back. setEnabled and
 * isEnabled only supply the real location to the functions that take one, so the same code serves
 * any key. Each call opens the key it needs and closes it again. When enabling, the command is
 * built and checked before the key is created, so a refused path changes nothing in the registry.
 */
#include "app/base/desktop/autostart_run_key.h"

#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace korvanta::app::autostart {
namespace {

// Registry calls return their error code instead of setting GetLastError, so the returned status
// is what belongs here.
std::string systemText(LSTATUS code) {
  return std::system_category().message(static_cast<int>(code));
}

// Where the value lives, for messages: "HKCU\<subkey>\<value>".
std::string describe(const RunKeyLocation& location) {
  return "HKCU\\" + std::filesystem::path(location.subkey).string() + "\\" +
         std::filesystem::path(location.valueName).string();
}

// Lets unique_ptr own a registry handle and close it on leaving the scope. HKEY is itself a
// pointer type, hence remove_pointer_t in the alias.
struct KeyCloser {
  void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A full path: "X:\…", or a network one, "\\server\share\…" (which libstdc++'s
// is_absolute does not know). "X:name" and "\name" depend on the current drive and
// folder, which a sign-in command cannot rely on.
bool isFullPath(std::wstring_view path) {
  // Three characters are the shortest full form, as in C:\, and this check is what makes reading
  // path[0] to path[2] valid.
  if (path.size() < 3) return false;
  const wchar_t drive = path[0];
  const bool isLetter = (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
  if (isLetter && path[1] == L':' && isSeparator(path[2])) return true;
  // A third separator is refused: \\server passes, \\\server does not.
  return isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2]);
}

}  // namespace

const RunKeyLocation& userRunKey() {
  static const RunKeyLocation location{L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                       L"Korvanta"};
  return location;
}

std::wstring runCommand(const std::filesystem::path& executable) {
  const std::wstring path = executable.wstring();
  if (!isFullPath(path))
    throw std::invalid_argument("the autostart program must be an absolute path: " +
                                executable.string());
  for (const wchar_t c : path) {
    if (c < 0x20 || c == 0x7f)
      throw std::invalid_argument("the autostart program path holds a control character");
    // No Windows file name holds one, and inside the quotes it would end the path.
    if (c == L'"') throw std::invalid_argument("the autostart program path holds a double quote");
  }
  return L"\"" + path + L"\"";
}

void setEnabledAt(const RunKeyLocation& location, bool enabled,
                  const std::filesystem::path& executable) {
  if (!enabled) {
    // The key is opened, not created, so switching off does not leave a new empty key behind.
    HKEY raw = nullptr;
    LSTATUS status = ::RegOpenKeyExW(HKEY_CURRENT_USER, location.subkey.c_str(), 0,
                                     KEY_SET_VALUE, &raw);
    if (status == ERROR_FILE_NOT_FOUND) return;
    if (status == ERROR_SUCCESS) {
      const Key key(raw);
      // The status leaves the block with the key already closed; a value that was not there is
      // then treated as success, like a missing key.
      status = ::RegDeleteValueW(raw, location.valueName.c_str());
    }
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
      throw std::runtime_error("cannot remove " + describe(location) + ": " + systemText(status));
    return;
  }
  const std::wstring command = runCommand(executable);
  HKEY raw = nullptr;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, location.subkey.c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &raw,
                                     nullptr);
  if (status == ERROR_SUCCESS) {
    // The size below is in bytes and includes the terminating null, as REG_SZ data should: a
    // command of 10 characters is stored as 22 bytes.
    const Key key(raw);
    // One call sets the whole value: readers see the old command or the new one.
    status = ::RegSetValueExW(raw, location.valueName.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(command.c_str()),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  if (status != ERROR_SUCCESS)
    throw std::runtime_error("cannot write " + describe(location) + ": " + systemText(status));
}

// With no buffer given, the call only tests that the value exists. Any type counts, so this can be
// true where commandAt, which wants a string, returns nothing.
bool isEnabledAt(const RunKeyLocation& location) {
  return ::RegGetValueW(HKEY_CURRENT_USER, location.subkey.c_str(), location.valueName.c_str(),
                        RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::optional<std::wstring> commandAt(const RunKeyLocation& location) {
  // The value may change between asking its size and reading it: ask again then.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, location.subkey.c_str(),
                                    location.valueName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                                    &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // The registry counts bytes: 22 bytes make 11 characters, and one more is added as a spare. On
    // the next call size is an input too, so it must first be set to the buffer's capacity in
    // bytes.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    status = ::RegGetValueW(HKEY_CURRENT_USER, location.subkey.c_str(), location.valueName.c_str(),
                            RRF_RT_REG_SZ, nullptr, text.data(), &size);
    // The value grew after its size was read, so the next round measures it again; after four such
    // rounds the result is nothing.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return std::nullopt;
    // Building from the pointer stops at the first null and so drops the unused end of the buffer.
    return std::wstring(text.data());  // RRF_RT_REG_SZ ends the data with a null
  }
  return std::nullopt;
}

std::filesystem::path currentExecutable() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      throw std::runtime_error("cannot find the running program: " + systemText(::GetLastError()));
    // A path that does not fit is cut and the returned length equals the buffer size, so only a
    // smaller length proves the path is whole. Starting from 260 characters, seven doublings reach
    // 33280, where the check below gives up.
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    if (buffer.size() >= 32768)
      throw std::runtime_error("cannot find the running program: its path is too long");
    buffer.resize(buffer.size() * 2);
  }
}

void setEnabled(bool enabled, const std::filesystem::path& executable) {
  setEnabledAt(userRunKey(), enabled, executable);
}

bool isEnabled() { return isEnabledAt(userRunKey()); }

}  // namespace korvanta::app::autostart
