/*
 * Makes a new file or link beside its destination and renames it into place. ReplaceWithFile()
 * finishes the content, owner, mode and, if asked for, the disk sync before renameOver() makes the
 * file visible; ReplaceWithSymlink() goes straight from making the link to the same rename. When a
 * step fails, the destination stays as it was and the temporary name is unlinked.
 */
#include "runner/platform/linux/atomic_replace.h"

#include "runner/platform/linux/fd_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace korvanta {
namespace {

// A bare name such as "hosts" has an empty parent, which open() would reject, so the current
// folder stands in for it.
std::filesystem::path folderOf(const std::filesystem::path& path) {
  const auto parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

SysStatus stepFailed(int error, const std::string& step) {
  return SysStatus::failure(error, step + " failed: " + SysStatus::fromErrno(error).message);
}

// Makes the rename itself survive a crash; a folder that cannot be synced changes nothing
// for the caller, so its result is ignored.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

SysStatus renameOver(const std::string& temporary, const std::filesystem::path& path,
                     FileDurability durability = FileDurability::SurvivesPowerLoss) {
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return stepFailed(error, "renaming " + temporary + " over " + path.string());
  }
  if (durability == FileDurability::SurvivesPowerLoss) syncFolder(folderOf(path));
  return SysStatus::success();
}

}  // namespace

SysStatus ReplaceWithFile(const std::filesystem::path& path, std::string_view content, mode_t mode,
                          std::optional<FileOwner> owner, FileDurability durability) {
  const auto folder = folderOf(path);
  // mkostemp() writes the chosen name over the six X's in this string, so it must be writable, and
  // it names the file to rename afterwards.
  std::string temporary =
      (folder / ("." + path.filename().string() + ".korvanta-XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return stepFailed(errno, "creating a temporary file in " + folder.string());

  const auto abandon = [&](const std::string& step) {
    // Saved first, since close() and unlink() may overwrite errno.
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return stepFailed(error, step);
  };
  if (!WriteAll(fd, content)) return abandon("writing " + temporary);
  // Changing the owner needs privileges the caller may lack; the content still counts.
  if (owner) (void)::fchown(fd, owner->uid, owner->gid);
  // mkstemp makes the file 0600; the mode is set explicitly (after the owner, which
  // clears set-id bits) so the umask plays no part.
  if (::fchmod(fd, mode & 07777) != 0) return abandon("setting the mode of " + temporary);
  // Synced before the rename; otherwise a power cut could leave the path naming a file whose
  // content never reached the disk.
  if (durability == FileDurability::SurvivesPowerLoss && ::fsync(fd) != 0)
    return abandon("writing " + temporary);
  // A delayed write error can surface at close(). abandon() is not used here because it would
  // close the descriptor a second time.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return stepFailed(error, "writing " + temporary);
  }
  return renameOver(temporary, path, durability);
}

SysStatus ReplaceWithSymlink(const std::filesystem::path& path, const std::string& target) {
  const auto folder = folderOf(path);
  std::random_device random;
  int error = EEXIST;
  // symlink() does not replace an existing name, so a clash means trying another random suffix, up
  // to 64 times, while a different error ends the loop. Starting from EEXIST lets the first round
  // run.
  for (int attempt = 0; attempt < 64 && error == EEXIST; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", random());
    const std::string temporary =
        (folder / ("." + path.filename().string() + ".korvanta-" + suffix)).string();
    if (::symlink(target.c_str(), temporary.c_str()) == 0) return renameOver(temporary, path);
    error = errno;
  }
  return stepFailed(error, "creating a symbolic link in " + folder.string());
}

}  // namespace korvanta
