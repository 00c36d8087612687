#include "runner/platform/private_folder.h"

#include "runner/platform/linux/fd_write.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace korvanta {

namespace {

constexpr mode_t kOwnerOnlyFolder = 0700;
constexpr mode_t kOwnerOnlyFile = 0600;

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the result (a late write error can show up only here).
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

SysStatus failure(int code, const std::filesystem::path& folder, const std::string& what) {
  return SysStatus::failure(code, "private folder " + folder.string() + " " + what);
}

// mkdir for each missing component; those it creates are owner-only as well.
SysStatus makeFolders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), kOwnerOnlyFolder) != 0 && errno != EEXIST) {
      const int error = errno;
      return failure(error, folder,
                     "cannot be created at " + partial.string() + ": " +
                         SysStatus::fromErrno(error).message);
    }
  }
  return SysStatus::success();
}

}  // namespace

std::filesystem::path DefaultPrivateFolder() {
  // KORVANTA_HOME moves everything of a user's run, as it moves the store.
  const char* home = std::getenv("KORVANTA_HOME");
  if (home != nullptr && home[0] != '\0') return std::filesystem::absolute(home) / "run";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / "korvanta";
  return "/tmp/korvanta-" + std::to_string(::getuid());
}

SysStatus EnsurePrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return SysStatus::failure(EINVAL, "private folder path is empty");
  if (SysStatus made = makeFolders(folder); !made.ok()) return made;

  // Checked and narrowed through one descriptor, so a folder swapped for a link between
  // the look and the change is refused rather than followed.
  FdCloser fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    struct stat entry {};
    if (::lstat(folder.c_str(), &entry) == 0) {
      if (S_ISLNK(entry.st_mode)) return failure(ELOOP, folder, "is a symbolic link; refusing it");
      if (!S_ISDIR(entry.st_mode)) return failure(ENOTDIR, folder, "exists but is not a folder");
    }
    return failure(error, folder, "cannot be opened: " + SysStatus::fromErrno(error).message);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    const int error = errno;
    return failure(error, folder, "cannot be inspected: " + SysStatus::fromErrno(error).message);
  }
  if (info.st_uid != ::geteuid()) {
    return failure(EPERM, folder,
                   "is owned by uid " + std::to_string(info.st_uid) + ", not by this user (uid " +
                       std::to_string(::geteuid()) + "); refusing it");
  }
  if ((info.st_mode & 07777) != kOwnerOnlyFolder && ::fchmod(fd.get(), kOwnerOnlyFolder) != 0) {
    const int error = errno;
    return failure(error, folder,
                   "cannot be made owner-only: " + SysStatus::fromErrno(error).message);
  }
  return SysStatus::success();
}

SysStatus WritePrivateFile(const std::filesystem::path& file, std::string_view content,
                           FileDurability durability) {
  const bool durable = durability == FileDurability::SurvivesPowerLoss;
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  // mkostemp creates the file 0600 and fails rather than reuse an existing name.
  const int raw = ::mkostemp(temp.data(), O_CLOEXEC);
  if (raw < 0) return SysStatus::fromErrno(errno);
  FdCloser fd(raw);

  auto fail = [&](int error) {
    fd.close();
    ::unlink(temp.c_str());
    return SysStatus::fromErrno(error);
  };
  if (::fchmod(fd.get(), kOwnerOnlyFile) != 0) return fail(errno);
  if (!WriteAll(fd.get(), content)) return fail(errno);
  if (durable && ::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return SysStatus::fromErrno(error);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return SysStatus::fromErrno(error);
  }
  if (!durable) return SysStatus::success();
  // Make the rename itself durable; a failure here leaves a correct file behind.
  FdCloser dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return SysStatus::success();
}

}  // namespace korvanta
