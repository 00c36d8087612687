/*
 * Takes an exclusive flock on a file without waiting, and hands it back as an object whose
 * lifetime is the lock's.
 */
#include "runner/platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "runner/platform/linux/unique_fd.h"

namespace korvanta {

namespace {

class LinuxFileLock final : public FileLock {
 public:
  explicit LinuxFileLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;  // closing it releases the lock
};

}  // namespace

std::unique_ptr<FileLock> FileLock::TryAcquire(const std::filesystem::path& file, SysStatus& error) {
  // O_CLOEXEC keeps a started program from inheriting the descriptor and holding the lock on.
  // O_NOFOLLOW makes a symbolic link at this path an error.
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) {
    error = SysStatus::fromErrno(errno);
    return nullptr;
  }
  int rc;
  do {
    // A lock held elsewhere fails at once with EWOULDBLOCK.
    rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error = SysStatus::fromErrno(errno);
    return nullptr;
  }
  error = SysStatus::success();
  return std::make_unique<LinuxFileLock>(std::move(fd));
}

}  // namespace korvanta
