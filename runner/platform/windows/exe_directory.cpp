#include "runner/platform/exe_directory.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace korvanta {

namespace {

// The longest path Win32 knows (\\?\ form), in UTF-16 units.
constexpr std::size_t kMaxPath = 32768;

}  // namespace

std::filesystem::path ExeDirectory() {
  // GetModuleFileNameW truncates silently when the buffer is short, so it grows until the
  // whole path fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    if (path.size() >= kMaxPath) return {};
    path.resize(std::min(path.size() * 2, kMaxPath));
  }
}

}  // namespace korvanta
