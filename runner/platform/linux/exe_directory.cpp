#include "runner/platform/exe_directory.h"

#include <unistd.h>

#include <array>
#include <string>

namespace korvanta {

std::filesystem::path ExeDirectory() {
  // /proc/self/exe names the binary even when it was started through a link or a
  // relative path.
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  const std::string path(buffer.data(), static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace korvanta
