#pragma once

// An in-memory FileStore for unit tests: files with their content, folders, locks, and
// failures injected per path. Nothing touches the disk.
//
//   FakeFileStore files;
//   files.addFolder("/run/korvanta");                  // with its parents
//   files.addFile("/opt/korvanta/xray", "core");        // with its parent folders
//   files.failWrites("/run/korvanta/xray_config.json", SysStatus::fromErrno(ENOSPC));
//   files.content("/run/korvanta/xray.log");           // nullopt when there is no such file
//   files.isPrivate("/run/korvanta/xray_config.json");  // written by writePrivateFile
//
// It answers as the disk does where callers care:
//   - writing, appending or creating a file needs its folder (ENOENT otherwise) and fails
//     on a folder (EISDIR); ensurePrivateFolder fails (ENOTDIR) where a file is in the way;
//   - writePrivateFile and create replace the content, append adds to it;
//   - read() answers NotAFile for a folder or a file over the limit, Unreadable for a
//     path whose reads fail; readEnd() and follow() answer nothing for either;
//   - remove() takes a file or an empty folder; lock() is refused (EWOULDBLOCK) while
//     another lock on the same path lives, and leaves the lock file behind.
// Paths are compared as written, after lexical normalisation. Thread-safe; the store must
// outlive the writers, readers and locks it hands out.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runner/platform/file_store.h"

namespace korvanta {

class FakeFileStore final : public FileStore {
 public:
  FakeFileStore();
  ~FakeFileStore() override;

  SysStatus ensurePrivateFolder(const std::filesystem::path& folder) override;
  SysStatus writePrivateFile(const std::filesystem::path& file, std::string_view content) override;
  // Memory has no disk to force: the same as writePrivateFile.
  SysStatus writeRunFile(const std::filesystem::path& file, std::string_view content) override {
    return writePrivateFile(file, content);
  }
  bool append(const std::filesystem::path& file, std::string_view bytes) override;
  std::unique_ptr<FileWriter> create(const std::filesystem::path& file) override;
  FileContent read(const std::filesystem::path& file, std::uintmax_t maxBytes) override;
  std::optional<std::string> readEnd(const std::filesystem::path& file, std::size_t maxBytes) override;
  std::unique_ptr<FileReader> follow(const std::filesystem::path& file) override;
  bool exists(const std::filesystem::path& path) override;
  bool remove(const std::filesystem::path& path) override;
  bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::unique_ptr<FileLock> lock(const std::filesystem::path& file, SysStatus& error) override;

  // Setting the scene.
  void addFolder(const std::filesystem::path& folder);
  void addFile(const std::filesystem::path& file, std::string content = {});
  // Every later write, append, create, private folder and lock at `path` fails with
  // `error`; a success status lets them through again.
  void failWrites(const std::filesystem::path& path, SysStatus error);
  // Every later read of `path` finds it unreadable.
  void failReads(const std::filesystem::path& path);

  // Looking at the result.
  std::optional<std::string> content(const std::filesystem::path& file) const;
  // Whether the file was last written by writePrivateFile, or the folder made by
  // ensurePrivateFolder: readable by its owner only.
  bool isPrivate(const std::filesystem::path& path) const;
  bool hasFolder(const std::filesystem::path& folder) const;
  std::vector<std::filesystem::path> fileNames() const;

 private:
  struct File {
    std::string content;
    bool isPrivate = false;
  };
  class Writer;
  class Reader;
  class HeldLock;

  // mutex_ held for these.
  bool isFolderLocked(const std::filesystem::path& path) const;
  // The checks of anything that writes `file`.
  SysStatus writableLocked(const std::filesystem::path& file) const;
  void addFolderLocked(const std::filesystem::path& folder, bool isPrivate);
  void appendTo(const std::filesystem::path& file, std::string_view bytes);
  void release(const std::filesystem::path& file);

  mutable std::mutex mutex_;
  std::map<std::filesystem::path, File> files_;
  std::map<std::filesystem::path, bool> folders_;  // path -> private
  std::map<std::filesystem::path, SysStatus> writeFailures_;
  std::set<std::filesystem::path> readFailures_;
  std::set<std::filesystem::path> locked_;
};

}  // namespace korvanta
