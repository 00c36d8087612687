#pragma once

// Writes all of `content` to `fd`, retrying short and interrupted writes.

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace korvanta {

inline bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace korvanta
