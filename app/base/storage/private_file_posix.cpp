/*
 * Stores and loads small private files on POSIX so that a reader meets either the old content or
 * the new. A replacement first makes the folders, then fills, syncs and closes a temporary file
 * beside the target and renames it over the target; the folder is synced last. That order matters:
 * renaming before the sync could leave the name on content that never reached the disk.
 */
#include "app/base/storage/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace korvanta::app::private_file {
namespace {

namespace fs = std::filesystem;

std::string errnoText(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

// write may take only part of the data, so the loop drops what was written and goes on: 10 bytes
// with 4 taken leaves 6. A call interrupted by a signal is simply repeated.
void writeAll(int fd, std::string_view bytes, const fs::path& target) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(errnoText("cannot write " + target.string(), errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void ensureFolder(const fs::path& dir) {
  if (dir.empty()) return;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw std::runtime_error(dir.string() + " is not a folder");
    return;
  }
  // Parents are made first, up to an existing folder. A root is its own parent, so it is turned
  // into the empty path, which ends the recursion.
  ensureFolder(dir.parent_path() == dir ? fs::path() : dir.parent_path());
  // EEXIST is accepted because another process may create the folder between the stat and the
  // mkdir.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error(errnoText("cannot create " + dir.string(), errno));
}

void replace(const fs::path& file, std::string_view bytes, const std::string& temporaryPrefix) {
  const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  ensureFolder(file.parent_path());

  // mkostemp overwrites the six X's in this string, so tmp then holds the real name that the
  // cleanup and the rename use.
  std::string tmp = (dir / (temporaryPrefix + "XXXXXX")).string();
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // created 0600 with O_EXCL
  if (fd < 0) throw std::runtime_error(errnoText("cannot create a file in " + dir.string(), errno));
  // Everything up to the rename only touches the temporary file; any failure removes it.
  const auto fail = [&](const std::string& what, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw std::runtime_error(errnoText(what + " " + tmp, err));
  };
  if (::fchmod(fd, 0600) != 0) fail("cannot chmod", errno);
  try {
    writeAll(fd, bytes, tmp);
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  if (::fsync(fd) != 0) fail("cannot sync", errno);
  if (::close(fd) != 0) {
    // Saved first, since unlink may change errno.
    const int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error(errnoText("cannot close " + tmp, err));
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error(errnoText("cannot replace " + file.string(), err));
  }
  // The rename itself is durable only once the folder is synced.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place here, so a throw from this point on does not mean the old
  // file was kept.
  if (dirFd < 0) throw std::runtime_error(errnoText("cannot open " + dir.string(), errno));
  const int synced = ::fsync(dirFd);
  const int err = errno;
  ::close(dirFd);
  if (synced != 0) throw std::runtime_error(errnoText("cannot sync " + dir.string(), err));
}

std::optional<std::string> read(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw std::runtime_error(errnoText("cannot open", errno));
  }
  std::string text;
  struct stat st {};
  // The size is only a hint for the allocation; the loop reads until end of file, even if the file
  // grows meanwhile.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw std::runtime_error(errnoText("cannot read", err));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace korvanta::app::private_file
