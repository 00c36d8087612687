#pragma once

// The outcome of one operating-system call: success, or an error number with the
// system's text for it. Error numbers are errno values on Linux (EEXIST for "already
// exists", ENODEV/ENOENT for "no such object"); the fake layer uses the same numbers.

#include <string>
#include <utility>

namespace korvanta {

struct SysStatus {
  int code = 0;         // 0 = success
  std::string message;  // the system's text for `code`; empty on success

  bool ok() const { return code == 0; }

  static SysStatus success() { return {}; }
  static SysStatus failure(int code, std::string message) { return {code, std::move(message)}; }
  // A failure whose text is the system's own description of `code` (strerror).
  static SysStatus fromErrno(int code);
};

// text + " (errno " + code + ": " + message + ")", with "unknown" for an empty message.
std::string FormatSysError(const std::string& text, const SysStatus& status);

}  // namespace korvanta
