#include "runner/platform/sys_status.h"

#include <system_error>

namespace korvanta {

SysStatus SysStatus::fromErrno(int code) {
  // generic_category() gives the C library's text for errno values without the
  // thread-safety trouble of strerror.
  return {code, std::generic_category().message(code)};
}

std::string FormatSysError(const std::string& text, const SysStatus& status) {
  const std::string message = status.message.empty() ? "unknown" : status.message;
  return text + " (errno " + std::to_string(status.code) + ": " + message + ")";
}

}  // namespace korvanta
