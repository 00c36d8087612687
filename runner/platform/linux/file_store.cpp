// The file store on this machine's disk. The private folder and its files keep the
// ownership and permission checks of private_folder.cpp; logs are plain files the user
// may read.

#include "runner/platform/file_store.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "runner/platform/os_services.h"
#include "runner/platform/private_folder.h"

namespace korvanta {

namespace {

class StreamWriter final : public FileWriter {
 public:
  explicit StreamWriter(std::ofstream file) : file_(std::move(file)) {}

  bool write(std::string_view bytes) override {
    // Flushed on each call, so the result covers these bytes and a reader of the file sees them at
    // once. A failed stream stays failed: later writes return false too.
    file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush();
    return static_cast<bool>(file_);
  }

 private:
  std::ofstream file_;
};

// Reads on from its own offset each time, so bytes added after an end of file are seen.
class StreamReader final : public FileReader {
 public:
  explicit StreamReader(std::ifstream file) : file_(std::move(file)) {}

  std::size_t read(char* buffer, std::size_t size) override {
    // A read that came up short leaves the end and fail flags set, and with the fail flag set
    // seekg would do nothing.
    file_.clear();
    file_.seekg(offset_);
    file_.read(buffer, static_cast<std::streamsize>(size));
    const std::streamsize got = file_.gcount();
    if (got <= 0) return 0;
    // Moves on only by what was read: at offset 100, with 10 new bytes and a 64-byte buffer, it
    // returns 10 and goes to 110. The next call returns 0 and stays there until the file grows.
    offset_ += got;
    return static_cast<std::size_t>(got);
  }

 private:
  std::ifstream file_;
  std::streamoff offset_ = 0;
};

class LinuxFileStore final : public FileStore {
 public:
  SysStatus ensurePrivateFolder(const std::filesystem::path& folder) override {
    return EnsurePrivateFolder(folder);
  }

  SysStatus writePrivateFile(const std::filesystem::path& file, std::string_view content) override {
    return WritePrivateFile(file, content);
  }

  SysStatus writeRunFile(const std::filesystem::path& file, std::string_view content) override {
    // Differs from writePrivateFile only in the durability asked for.
    return WritePrivateFile(file, content, FileDurability::ThisBootOnly);
  }

  bool append(const std::filesystem::path& file, std::string_view bytes) override {
    // Append mode: each write lands at the end, whoever else appends meanwhile.
    std::ofstream out(file, std::ios::out | std::ios::app | std::ios::binary);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the stream closes, because an error in the destructor could not be returned.
    return static_cast<bool>(out.flush());
  }

  std::unique_ptr<FileWriter> create(const std::filesystem::path& file) override {
    // An existing file loses its content here, before the first write.
    std::ofstream out(file, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) return nullptr;
    return std::make_unique<StreamWriter>(std::move(out));
  }

  // The link itself is examined, not its target, so a symbolic link gives NotAFile even when it
  // leads to a regular file. A file over the limit gets the same outcome; one of exactly maxBytes
  // is read.
  FileContent read(const std::filesystem::path& file, std::uintmax_t maxBytes) override {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(file, error);
    // Tested before `error`, which can be set for a missing file as well.
    if (status.type() == std::filesystem::file_type::not_found) return {FileContent::Outcome::Missing, {}};
    if (error || status.type() != std::filesystem::file_type::regular)
      return {FileContent::Outcome::NotAFile, {}};
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > maxBytes) return {FileContent::Outcome::NotAFile, {}};
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return {FileContent::Outcome::Unreadable, {}};
    return {FileContent::Outcome::Read,
            {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
  }

  std::optional<std::string> readEnd(const std::filesystem::path& file, std::size_t maxBytes) override {
    // Opened at the end, so that tellg gives the size.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    const auto limit = static_cast<std::streamoff>(maxBytes);
    // With 1000 bytes and a limit of 300 reading starts at 700; a file of 200 is read whole. The
    // cut ignores line boundaries, so the first line may be partial.
    in.seekg(size > limit ? size - limit : 0);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The reader starts at offset 0, so existing content comes first. It stays with the file it
  // opened, even if another later takes that name.
  std::unique_ptr<FileReader> follow(const std::filesystem::path& file) override {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return nullptr;
    return std::make_unique<StreamReader>(std::move(in));
  }

  // Follows links, so a dangling one counts as absent, as does a path that cannot be examined.
  bool exists(const std::filesystem::path& path) override {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
  }

  // True means that no error occurred, which includes a path that was not there. A folder has to
  // be empty.
  bool remove(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::remove(path, error);
    return !error;
  }

  // Replaces an existing file at `to`; a move to another file system fails.
  bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
  }

  std::unique_ptr<FileLock> lock(const std::filesystem::path& file, SysStatus& error) override {
    return FileLock::TryAcquire(file, error);
  }
};

}  // namespace

FileStore& SystemFileStore() {
  // Holds nothing of its own, so one serves every caller and thread.
  static LinuxFileStore store;
  return store;
}

}  // namespace korvanta
