/*
 * Keeps files and folders in memory, so code that writes, follows, locks and moves files can run
 * without a disk. Paths are normalised and then serve as keys into maps that one mutex guards;
 * helpers ending in Locked expect the caller to hold it. Writers, readers and held locks carry a
 * reference to the store and a path and call back into the store, so the store must outlive them.
 * Failures can be scripted per path.
 */
#include "runner/platform/fake/fake_file_store.h"

#include <algorithm>
#include <cerrno>

namespace korvanta {

namespace {

// "/a/b/" and "/a/./b" name the same entry as "/a/b".
std::filesystem::path normal(const std::filesystem::path& path) {
  std::filesystem::path result = path.lexically_normal();
  // "/a/b/" and "/a/b/." both normalise to "/a/b/", whose last part is empty; dropping it gives
  // "/a/b". The root has no filename either but stays as it is.
  if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
  return result;
}

// `path` with `from`, or the part of it that is `from`, replaced by `to`; nullopt when
// `path` is neither `from` nor inside it.
std::optional<std::filesystem::path> moved(const std::filesystem::path& path,
                                           const std::filesystem::path& from,
                                           const std::filesystem::path& to) {
  // Compares whole path parts, not characters, so "/a/bc" does not count as inside "/a/b". With
  // `from` "/a/b" and `to` "/x", "/a/b/c/d" becomes "/x/c/d".
  const auto [end, at] = std::mismatch(from.begin(), from.end(), path.begin(), path.end());
  if (end != from.end()) return std::nullopt;
  std::filesystem::path result = to;
  for (auto part = at; part != path.end(); ++part) result /= *part;
  return result;
}

// Re-keys the entries at and under `from` to `to`.
template <typename Map>
void moveEntries(Map& entries, const std::filesystem::path& from, const std::filesystem::path& to) {
  Map kept;
  for (auto& [path, value] : entries) {
    const std::optional<std::filesystem::path> target = moved(path, from, to);
    kept.emplace(target ? *target : path, std::move(value));
  }
  entries = std::move(kept);
}

}  // namespace

// The checks happen in create(); a write just appends, so a failure scripted afterwards does not
// reach a writer that is already open, and write() still reports success.
class FakeFileStore::Writer final : public FileWriter {
 public:
  Writer(FakeFileStore& store, std::filesystem::path file) : store_(store), file_(std::move(file)) {}
  bool write(std::string_view bytes) override {
    store_.appendTo(file_, bytes);
    return true;
  }

 private:
  FakeFileStore& store_;
  const std::filesystem::path file_;
};

// Remembers how far it has read and fetches the content afresh on each call, so bytes appended
// after a read that returned 0 are delivered by the next one.
class FakeFileStore::Reader final : public FileReader {
 public:
  Reader(FakeFileStore& store, std::filesystem::path file) : store_(store), file_(std::move(file)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    const std::string content = store_.content(file_).value_or(std::string());
    // Also covers a file since removed or cut shorter than the offset, where the subtraction below
    // would wrap.
    if (offset_ >= content.size()) return 0;
    const std::size_t count = std::min(size, content.size() - offset_);
    std::copy_n(content.data() + offset_, count, buffer);
    offset_ += count;
    return count;
  }

 private:
  FakeFileStore& store_;
  const std::filesystem::path file_;
  std::size_t offset_ = 0;
};

// Owning this object is holding the lock: its destruction lets lock() succeed for the path again.
class FakeFileStore::HeldLock final : public FileLock {
 public:
  HeldLock(FakeFileStore& store, std::filesystem::path file) : store_(store), file_(std::move(file)) {}
  ~HeldLock() override { store_.release(file_); }

 private:
  FakeFileStore& store_;
  const std::filesystem::path file_;
};

FakeFileStore::FakeFileStore() = default;
FakeFileStore::~FakeFileStore() = default;

bool FakeFileStore::isFolderLocked(const std::filesystem::path& path) const {
  // The root and the working folder are always there.
  return path.empty() || path == path.root_path() || folders_.count(path) > 0;
}

// Decides whether a file may be written at this path. A scripted failure wins over the other
// checks and applies to this exact path, not to files below it. A parent that is a file gives
// ENOTDIR, a missing one ENOENT.
SysStatus FakeFileStore::writableLocked(const std::filesystem::path& file) const {
  if (const auto failure = writeFailures_.find(file); failure != writeFailures_.end())
    return failure->second;
  if (isFolderLocked(file)) return SysStatus::fromErrno(EISDIR);
  const std::filesystem::path parent = file.parent_path();
  if (!isFolderLocked(parent)) return SysStatus::fromErrno(files_.count(parent) ? ENOTDIR : ENOENT);
  return SysStatus::success();
}

// Adds the folder and each missing parent: "/a/b" is walked as "/", "/a", "/a/b". Folders already
// there keep their private flag.
void FakeFileStore::addFolderLocked(const std::filesystem::path& folder, bool isPrivate) {
  for (std::filesystem::path partial; const auto& part : folder) {
    partial /= part;
    if (!isFolderLocked(partial)) folders_[partial] = isPrivate;
  }
}

SysStatus FakeFileStore::ensurePrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return SysStatus::failure(EINVAL, "private folder path is empty");
  const std::filesystem::path target = normal(folder);
  std::lock_guard lock(mutex_);
  if (const auto failure = writeFailures_.find(target); failure != writeFailures_.end())
    return failure->second;
  // Looks for a file in the way at each level before anything is added, so a refusal leaves no
  // half-made chain of folders. With a file at "/a", asking for "/a/b" fails naming "/a".
  for (std::filesystem::path partial; const auto& part : target) {
    partial /= part;
    if (!files_.count(partial)) continue;
    const std::string text = partial == target
                                 ? "exists but is not a folder"
                                 : "cannot be created at " + partial.string() + ": " +
                                       SysStatus::fromErrno(ENOTDIR).message;
    return SysStatus::failure(ENOTDIR, "private folder " + folder.string() + " " + text);
  }
  addFolderLocked(target, true);
  folders_[target] = true;  // narrowed to its owner as the real layer does
  return SysStatus::success();
}

SysStatus FakeFileStore::writePrivateFile(const std::filesystem::path& file, std::string_view content) {
  const std::filesystem::path target = normal(file);
  std::lock_guard lock(mutex_);
  if (SysStatus status = writableLocked(target); !status.ok()) return status;
  // Replaces the whole entry, so a file that was not private becomes private; append() and
  // create() leave an existing file's flag alone.
  files_[target] = File{std::string(content), true};
  return SysStatus::success();
}

bool FakeFileStore::append(const std::filesystem::path& file, std::string_view bytes) {
  const std::filesystem::path target = normal(file);
  std::lock_guard lock(mutex_);
  if (!writableLocked(target).ok()) return false;
  files_[target].content.append(bytes);
  return true;
}

std::unique_ptr<FileWriter> FakeFileStore::create(const std::filesystem::path& file) {
  const std::filesystem::path target = normal(file);
  std::lock_guard lock(mutex_);
  if (!writableLocked(target).ok()) return nullptr;
  files_[target].content.clear();
  return std::make_unique<Writer>(*this, target);
}

void FakeFileStore::appendTo(const std::filesystem::path& file, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  // A file removed while it is written takes the later bytes with it, as on the disk.
  if (const auto found = files_.find(file); found != files_.end()) found->second.content.append(bytes);
}

FileContent FakeFileStore::read(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  const std::filesystem::path target = normal(file);
  std::lock_guard lock(mutex_);
  if (folders_.count(target)) return {FileContent::Outcome::NotAFile, {}};
  const auto found = files_.find(target);
  if (found == files_.end()) return {FileContent::Outcome::Missing, {}};
  // The size is checked ahead of the scripted read failure, so an oversized file gives NotAFile
  // either way; content of exactly maxBytes is returned.
  if (found->second.content.size() > maxBytes) return {FileContent::Outcome::NotAFile, {}};
  if (readFailures_.count(target)) return {FileContent::Outcome::Unreadable, {}};
  return {FileContent::Outcome::Read, found->second.content};
}

std::optional<std::string> FakeFileStore::readEnd(const std::filesystem::path& file, std::size_t maxBytes) {
  const std::filesystem::path target = normal(file);
  std::lock_guard lock(mutex_);
  const auto found = files_.find(target);
  if (found == files_.end() || readFailures_.count(target)) return std::nullopt;
  const std::string& content = found->second.content;
  // Ten bytes with maxBytes 4 start at offset 6. Shorter content starts at 0, since the unsigned
  // subtraction would wrap and substr() would throw.
  return content.substr(content.size() > maxBytes ? content.size() - maxBytes : 0);
}

std::unique_ptr<FileReader> FakeFileStore::follow(const std::filesystem::path& file) {
  const std::filesystem::path target = normal(file);
  std::lock_guard lock(mutex_);
  // Read failures are checked at opening: a reader already open keeps reading after failReads().
  if (!files_.count(target) || readFailures_.count(target)) return nullptr;
  return std::make_unique<Reader>(*this, target);
}

bool FakeFileStore::exists(const std::filesystem::path& path) {
  const std::filesystem::path target = normal(path);
  std::lock_guard lock(mutex_);
  return files_.count(target) > 0 || isFolderLocked(target);
}

// Removing what is not there counts as success, unless a write failure is scripted for the path. A
// folder must be empty; checking direct children is enough, because deeper entries have their own
// parent folder listed.
bool FakeFileStore::remove(const std::filesystem::path& path) {
  const std::filesystem::path target = normal(path);
  std::lock_guard lock(mutex_);
  if (writeFailures_.count(target)) return false;
  if (files_.erase(target) > 0) return true;
  if (!folders_.count(target)) return true;
  const auto inside = [&](const auto& entry) { return entry.first.parent_path() == target; };
  if (std::any_of(files_.begin(), files_.end(), inside) ||
      std::any_of(folders_.begin(), folders_.end(), inside))
    return false;
  folders_.erase(target);
  return true;
}

bool FakeFileStore::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::filesystem::path source = normal(from);
  const std::filesystem::path target = normal(to);
  std::lock_guard lock(mutex_);
  const bool isFile = files_.count(source) > 0;
  if ((!isFile && !folders_.count(source)) || !writableLocked(target).ok()) return false;
  if (target == source) return true;
  if (moved(target, source, source)) return false;  // a folder into itself
  // A folder takes its files and subfolders along, so both maps are re-keyed: moving "/a" to "/b"
  // turns "/a/x" into "/b/x".
  moveEntries(files_, source, target);
  moveEntries(folders_, source, target);
  return true;
}

std::unique_ptr<FileLock> FakeFileStore::lock(const std::filesystem::path& file, SysStatus& error) {
  const std::filesystem::path target = normal(file);
  std::lock_guard lock(mutex_);
  error = writableLocked(target);
  // A second lock on the same path fails at once instead of waiting for the first holder.
  if (error.ok() && locked_.count(target)) error = SysStatus::fromErrno(EWOULDBLOCK);
  if (!error.ok()) return nullptr;
  locked_.insert(target);
  // The lock file is created when missing and stays behind after the release; an existing one
  // keeps its content.
  if (!files_.count(target)) files_[target] = File{{}, true};
  return std::make_unique<HeldLock>(*this, target);
}

void FakeFileStore::release(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  locked_.erase(file);
}

void FakeFileStore::addFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  addFolderLocked(normal(folder), false);
}

void FakeFileStore::addFile(const std::filesystem::path& file, std::string content) {
  const std::filesystem::path target = normal(file);
  std::lock_guard lock(mutex_);
  // Parents are created as needed, so a test need not call addFolder() first; scripted write
  // failures are not consulted here.
  addFolderLocked(target.parent_path(), false);
  files_[target] = File{std::move(content), false};
}

// A success status clears the scripted failure, so a test can let writes recover.
void FakeFileStore::failWrites(const std::filesystem::path& path, SysStatus error) {
  std::lock_guard lock(mutex_);
  if (error.ok()) {
    writeFailures_.erase(normal(path));
  } else {
    writeFailures_[normal(path)] = std::move(error);
  }
}

void FakeFileStore::failReads(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  readFailures_.insert(normal(path));
}

// Ignores scripted read failures, so a test can still inspect such a file; open readers fetch
// their bytes through it too.
std::optional<std::string> FakeFileStore::content(const std::filesystem::path& file) const {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(normal(file));
  if (found == files_.end()) return std::nullopt;
  return found->second.content;
}

// A path that names nothing counts as not private.
bool FakeFileStore::isPrivate(const std::filesystem::path& path) const {
  const std::filesystem::path target = normal(path);
  std::lock_guard lock(mutex_);
  if (const auto file = files_.find(target); file != files_.end()) return file->second.isPrivate;
  const auto folder = folders_.find(target);
  return folder != folders_.end() && folder->second;
}

bool FakeFileStore::hasFolder(const std::filesystem::path& folder) const {
  std::lock_guard lock(mutex_);
  return isFolderLocked(normal(folder));
}

std::vector<std::filesystem::path> FakeFileStore::fileNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::filesystem::path> names;
  for (const auto& entry : files_) names.push_back(entry.first);
  return names;
}

}  // namespace korvanta
