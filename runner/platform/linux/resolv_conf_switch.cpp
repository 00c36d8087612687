/*
 * Replaces the resolver file with a generated one and later puts the original back, using the
 * existence of one backup file as its only record of the state. Switching captures the original,
 * serializes it and stores it before touching the resolver file; restoring parses and checks the
 * backup, rewrites the resolver file and deletes the backup last. With that order an interruption
 * between steps leaves a backup from which restore() can simply run again. Failures travel up as
 * SysStatus values.
 */
#include "runner/platform/linux/resolv_conf_switch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runner/platform/linux/atomic_replace.h"
#include "runner/platform/private_folder.h"

namespace korvanta {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kBackupName = "resolv.conf.backup";
constexpr std::string_view kSwitchedHeader =
    "# Written by Korvanta while the tunnel is up; the previous file is restored on disconnect.\n";
// Written into each header and compared on reading: a backup with another number is refused, so a
// change of this number makes existing backups unrestorable unless parseBackup also accepts the
// old one.
constexpr int kBackupFormat = 1;

// What the resolver file was before the first switch.
//
// On disk: one line of JSON with everything but the contents, then the contents byte for
// byte, so the file can also be put back by hand (`tail -n +2`).
struct SavedResolvConf {
  // The kind decides which of the fields below carry meaning; the rest keep their defaults and are
  // not written to the header.
  enum class Kind { File, Symlink, Absent };
  Kind kind = Kind::Absent;
  std::string path;     // the resolver file it belongs to
  mode_t mode = 0644;   // File
  FileOwner owner;      // File
  std::string target;   // Symlink
  std::string content;  // File
};

// parseBackup compares against these same literals, so the two must change together. The last
// return only serves a value outside the enum.
const char* kindName(SavedResolvConf::Kind kind) {
  switch (kind) {
    case SavedResolvConf::Kind::File: return "file";
    case SavedResolvConf::Kind::Symlink: return "symlink";
    case SavedResolvConf::Kind::Absent: return "absent";
  }
  return "absent";
}

// For a symlink or an absent file the content is empty, so the text ends right after the header's
// line break. That break is still needed, since parseBackup refuses a text without one.
std::optional<std::string> serialize(const SavedResolvConf& saved) {
  Json header = {{"format", kBackupFormat}, {"path", saved.path}, {"kind", kindName(saved.kind)}};
  if (saved.kind == SavedResolvConf::Kind::File) {
    // The number is stored in decimal, so 0644 appears as 420. The mask keeps it within the limit
    // that parseBackup accepts.
    header["mode"] = saved.mode & 07777;
    header["uid"] = saved.owner.uid;
    header["gid"] = saved.owner.gid;
  } else if (saved.kind == SavedResolvConf::Kind::Symlink) {
    header["target"] = saved.target;
  }
  try {
    // dump() escapes line breaks inside strings, so the header is exactly one line.
    return header.dump() + "\n" + saved.content;
  } catch (const Json::exception&) {
    return std::nullopt;  // a path or link target that is not UTF-8
  }
}

// A stored file is untrusted: anything unexpected gives nullopt and a reason.
std::optional<SavedResolvConf> parseBackup(std::string_view text, std::string& why) {
  // Only the first line break separates header from contents; later ones belong to the saved file.
  const auto lineEnd = text.find('\n');
  if (lineEnd == std::string_view::npos) {
    why = "no header line";
    return std::nullopt;
  }
  // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
  // fails the next check.
  const Json header = Json::parse(text.substr(0, lineEnd), nullptr, /*allow_exceptions=*/false);
  if (!header.is_object()) {
    why = "the header is not a JSON object";
    return std::nullopt;
  }
  // The returned pointer refers into `header` and is valid only while that lives. Null covers both
  // a missing field and one of another type.
  const auto stringField = [&](const char* name) -> const std::string* {
    const auto it = header.find(name);
    return it != header.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  // Accepts non-negative integers only: -1, 1.5 and "420" in quotes all give nullopt. Checking the
  // limit on the 64-bit value first means that the later casts to mode_t, uid_t and gid_t cannot
  // cut off bits.
  const auto numberField = [&](const char* name, std::uint64_t limit) -> std::optional<std::uint64_t> {
    const auto it = header.find(name);
    if (it == header.end() || !it->is_number_unsigned()) return std::nullopt;
    const auto value = it->get<std::uint64_t>();
    if (value > limit) return std::nullopt;
    return value;
  };

  const auto format = numberField("format", 1000);
  if (!format || *format != kBackupFormat) {
    why = "unknown format";
    return std::nullopt;
  }
  const std::string* path = stringField("path");
  const std::string* kind = stringField("kind");
  if (path == nullptr || kind == nullptr) {
    why = "path or kind missing";
    return std::nullopt;
  }
  SavedResolvConf saved;
  saved.path = *path;
  const std::string_view content = text.substr(lineEnd + 1);
  if (*kind == "file") {
    const auto mode = numberField("mode", 07777);
    // The limit leaves out 0xFFFFFFFF, which as a uid_t or gid_t is -1 and tells chown to leave
    // the owner unchanged instead of naming one.
    const auto uid = numberField("uid", 0xFFFFFFFEu);
    const auto gid = numberField("gid", 0xFFFFFFFEu);
    if (!mode || !uid || !gid) {
      why = "mode or owner missing";
      return std::nullopt;
    }
    saved.kind = SavedResolvConf::Kind::File;
    saved.mode = static_cast<mode_t>(*mode);
    saved.owner = {static_cast<uid_t>(*uid), static_cast<gid_t>(*gid)};
    saved.content = std::string(content);
  } else if (*kind == "symlink") {
    const std::string* target = stringField("target");
    // A link target reaches the system as a C string, so an embedded NUL would silently shorten
    // it; an empty target cannot make a link at all.
    if (target == nullptr || target->empty() || target->find('\0') != std::string::npos) {
      why = "link target missing";
      return std::nullopt;
    }
    saved.kind = SavedResolvConf::Kind::Symlink;
    saved.target = *target;
  } else if (*kind == "absent") {
    saved.kind = SavedResolvConf::Kind::Absent;
  } else {
    why = "unknown kind '" + *kind + "'";
    return std::nullopt;
  }
  return saved;
}

// Puts the step before the system's reason, as in "reading /etc/resolv.conf failed: Permission
// denied", and keeps the errno as the code.
SysStatus stepFailed(int error, const std::string& step) {
  return SysStatus::failure(error, step + " failed: " + SysStatus::fromErrno(error).message);
}

// The whole file; ENOENT when it does not exist.
SysStatus readWholeFile(const std::filesystem::path& file, std::string& content, int extraFlags = 0) {
  // The error is returned without a step name so that callers can test the code, as restore() does
  // for ENOENT. After a failed read `content` may hold the part read so far.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | extraFlags);
  if (fd < 0) return SysStatus::fromErrno(errno);
  content.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Saved before close(), which may overwrite errno.
      const int error = errno;
      ::close(fd);
      return SysStatus::fromErrno(error);
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return SysStatus::success();
}

// The resolver file as it is now, without following a symbolic link.
SysStatus captureOriginal(const std::filesystem::path& path, SavedResolvConf& saved) {
  saved.path = path.string();
  struct stat info {};
  // lstat describes the link itself, so a link whose target is missing is still recorded as a
  // link, not as absent.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      saved.kind = SavedResolvConf::Kind::Absent;
      return SysStatus::success();
    }
    return stepFailed(errno, "reading " + path.string());
  }
  if (S_ISLNK(info.st_mode)) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(path, error);
    if (error) return stepFailed(error.value(), "reading the link " + path.string());
    saved.kind = SavedResolvConf::Kind::Symlink;
    saved.target = target.string();
    return SysStatus::success();
  }
  // Directories, devices and the like cannot be recorded in a backup, so the switch stops here
  // before anything is changed.
  if (!S_ISREG(info.st_mode)) {
    return SysStatus::failure(EINVAL, path.string() + " is neither a regular file nor a symbolic link");
  }
  // O_NOFOLLOW makes the open fail if a link has taken the file's place since lstat, instead of
  // saving the target's contents as a regular file.
  SysStatus read = readWholeFile(path, saved.content, O_NOFOLLOW);
  if (!read.ok()) return stepFailed(read.code, "reading " + path.string());
  saved.kind = SavedResolvConf::Kind::File;
  saved.mode = info.st_mode & 07777;
  saved.owner = {info.st_uid, info.st_gid};
  return SysStatus::success();
}

}  // namespace

ResolvConfSwitch::ResolvConfSwitch(std::filesystem::path resolvConf, std::filesystem::path stateFolder)
    : resolvConf_(std::move(resolvConf)), stateFolder_(std::move(stateFolder)) {}

std::filesystem::path ResolvConfSwitch::backupPath() const { return stateFolder_ / kBackupName; }

bool ResolvConfSwitch::switched() const {
  std::error_code error;
  // Looks at the backup path without following a link, and the error_code overload keeps
  // filesystem errors from throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(backupPath(), error));
}

// Servers keep their order in the vector. An empty vector gives the comment line alone.
std::string ResolvConfSwitch::switchedContent(const std::vector<IpAddress>& servers) {
  std::string content(kSwitchedHeader);
  for (const auto& server : servers) content += "nameserver " + formatIp(server) + "\n";
  return content;
}

// Capture and serialization come first, so an unsupported file type or a name that is not UTF-8 is
// reported before the state folder is touched.
SysStatus ResolvConfSwitch::saveOriginal() {
  SavedResolvConf saved;
  SysStatus status = captureOriginal(resolvConf_, saved);
  if (!status.ok()) return status;
  const auto serialized = serialize(saved);
  if (!serialized) {
    return SysStatus::failure(EILSEQ, "saving a backup of " + resolvConf_.string() +
                                          " failed: its path or link target is not UTF-8");
  }
  status = EnsurePrivateFolder(stateFolder_);
  if (status.ok()) status = WritePrivateFile(backupPath(), *serialized);
  if (!status.ok()) {
    return SysStatus::failure(status.code, "saving its backup in " + stateFolder_.string() +
                                               " failed: " + status.message);
  }
  return SysStatus::success();
}

SysStatus ResolvConfSwitch::switchTo(const std::vector<IpAddress>& servers) {
  // Remembers whether this call creates the backup, because only then may the failure path below
  // delete it. One from an earlier switch holds the sole record of the original.
  const bool savedNow = !switched();
  if (savedNow) {
    SysStatus saved = saveOriginal();
    if (!saved.ok()) return saved;
  }
  // The switched file need not reach the disk: the backup above did, and a start after
  // a power loss restores from it whatever the file then holds.
  SysStatus written = ReplaceWithFile(resolvConf_, switchedContent(servers), 0644, std::nullopt,
                                      FileDurability::ThisBootOnly);
  if (!written.ok() && savedNow) {
    // Nothing was switched, so there is nothing for a later restore to undo.
    std::error_code ignored;
    std::filesystem::remove(backupPath(), ignored);
  }
  return written;
}

SysStatus ResolvConfSwitch::restore() {
  std::string text;
  const SysStatus read = readWholeFile(backupPath(), text);
  // No backup means nothing was switched, which makes a repeated restore harmless.
  if (read.code == ENOENT) return SysStatus::success();
  if (!read.ok()) return stepFailed(read.code, "reading the backup " + backupPath().string());

  std::string why;
  const auto saved = parseBackup(text, why);
  if (!saved) {
    return SysStatus::failure(EINVAL, "the backup " + backupPath().string() +
                                          " is damaged (" + why + "); it was left in place");
  }
  // The comparison is textual: another spelling of the same location, such as one with "/./" in
  // it, counts as a different file.
  if (saved->path != resolvConf_.string()) {
    return SysStatus::failure(EINVAL, "the backup " + backupPath().string() + " belongs to " +
                                          saved->path + ", not " + resolvConf_.string() +
                                          "; it was left in place");
  }

  SysStatus status;
  switch (saved->kind) {
    case SavedResolvConf::Kind::File:
      status = ReplaceWithFile(resolvConf_, saved->content, saved->mode, saved->owner);
      break;
    case SavedResolvConf::Kind::Symlink:
      status = ReplaceWithSymlink(resolvConf_, saved->target);
      break;
    case SavedResolvConf::Kind::Absent:
      // If the file is already gone, the wanted state is reached, so ENOENT is not a failure.
      if (::unlink(resolvConf_.c_str()) != 0 && errno != ENOENT) {
        status = stepFailed(errno, "removing " + resolvConf_.string());
      }
      break;
  }
  // The backup stays when the original could not be put back, so the restore can be tried again.
  if (!status.ok()) return status;

  // If only this deletion fails, the original is already in place but switched() stays true, and
  // the next restore() writes the same original once more.
  if (::unlink(backupPath().c_str()) != 0 && errno != ENOENT) {
    return stepFailed(errno, "deleting the backup " + backupPath().string());
  }
  return SysStatus::success();
}

}  // namespace korvanta
