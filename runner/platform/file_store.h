#pragma once

// The file system as the host uses it: its private folder with the core configuration
// (which carries credentials), the logs it writes and follows, the backups and the record
// of what it changed, and the lock that tells a live owner of that folder. The real layer
// works on the disk; the fake keeps everything in memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/platform/file_lock.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

// A file being written piece by piece; each piece is handed to the system before write()
// returns, so a reader of the file sees it at once.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  virtual bool write(std::string_view bytes) = 0;
};

// A file read from its start while another process may still be adding to it.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Up to `size` bytes that follow what was read before; 0 when nothing was added yet.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

struct FileContent {
  enum class Outcome {
    Read,
    Missing,
    NotAFile,    // a link, a folder or a device, or larger than the limit
    Unreadable,  // a file that could not be opened
  };
  Outcome outcome = Outcome::Missing;
  std::string bytes;  // when Read
};

class FileStore {
 public:
  virtual ~FileStore() = default;

  // Creates `folder` (and missing parents) with access for its owner only; an existing
  // folder must be a real folder (not a link) owned by this user, and is narrowed to
  // owner-only access when it is wider.
  virtual SysStatus ensurePrivateFolder(const std::filesystem::path& folder) = 0;
  // Replaces `file` with `content`, readable by its owner only, in one step: a reader
  // sees the old content or the new, never half of it.
  virtual SysStatus writePrivateFile(const std::filesystem::path& file, std::string_view content) = 0;
  // The same for a file that means nothing after a reboot (a core's configuration, the
  // record of changes the reboot undoes): replaced in one step, but not forced to the
  // disk, which would make every start wait on it.
  virtual SysStatus writeRunFile(const std::filesystem::path& file, std::string_view content) = 0;

  // Adds `bytes` to the end of `file`, creating the file (not its folder) when missing;
  // each call's bytes stay together even when several threads append.
  virtual bool append(const std::filesystem::path& file, std::string_view bytes) = 0;
  // Empties `file`, creating it when missing; nullptr when it cannot be opened.
  virtual std::unique_ptr<FileWriter> create(const std::filesystem::path& file) = 0;

  // The whole of `file`, which must be a regular file (a link is not followed) of at
  // most `maxBytes`.
  virtual FileContent read(const std::filesystem::path& file, std::uintmax_t maxBytes) = 0;
  // The last `maxBytes` of `file` (all of it when shorter); nullopt when it cannot be
  // opened.
  virtual std::optional<std::string> readEnd(const std::filesystem::path& file,
                                             std::size_t maxBytes) = 0;
  // Reads `file` from its start as it grows; nullptr when it cannot be opened (yet).
  virtual std::unique_ptr<FileReader> follow(const std::filesystem::path& file) = 0;

  // Whether something is at `path` (a link is followed).
  virtual bool exists(const std::filesystem::path& path) = 0;
  // Removes the file (or empty folder) at `path`; false when it is there and stays.
  virtual bool remove(const std::filesystem::path& path) = 0;
  virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // The exclusive lock on `file` (created owner-only when missing), held while the
  // returned object lives; nullptr with `error` EWOULDBLOCK when another holder has it.
  virtual std::unique_ptr<FileLock> lock(const std::filesystem::path& file, SysStatus& error) = 0;
};

}  // namespace korvanta
