#pragma once

// An exclusive lock on a file, held for as long as the object lives and released by the
// system when the process ends however it ends. It tells a live owner of a state folder
// from one that is gone.

#include <filesystem>
#include <memory>

#include "runner/platform/sys_status.h"

namespace korvanta {

class FileLock {
 public:
  virtual ~FileLock() = default;

  // The lock on `file` (created owner-only when missing), or nullptr with `error`:
  // EWOULDBLOCK when another process holds it.
  static std::unique_ptr<FileLock> TryAcquire(const std::filesystem::path& file, SysStatus& error);
};

}  // namespace korvanta
