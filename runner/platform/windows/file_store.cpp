// The file store on this machine's disk. The private folder and its files keep the
// ownership and access checks of private_folder.cpp; logs are plain files the user may
// read. Files are opened sharing read, write and delete, so that a log a core is writing
// can be followed, and replaced or removed while someone reads it.

#include "runner/platform/file_store.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "runner/platform/os_services.h"
#include "runner/platform/private_folder.h"

#include "runner/platform/windows/unique_handle.h"

namespace korvanta {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take a DWORD; larger amounts go in pieces of this size.
constexpr std::size_t kChunk = 1u << 30;

using win::UniqueHandle;

UniqueHandle openFile(const std::filesystem::path& file, DWORD access, DWORD disposition,
                      DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  HANDLE handle = CreateFileW(file.wstring().c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

bool writeAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min(bytes.size(), kChunk));
    if (!WriteFile(file, bytes.data(), piece, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Up to `size` bytes from the handle's position; 0 at the end (or on a failure).
std::size_t readSome(HANDLE file, char* buffer, std::size_t size) {
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min(size, kChunk));
  if (!ReadFile(file, buffer, wanted, &got, nullptr)) return 0;
  return got;
}

// Everything from the handle's position to the end, but no more than `limit` bytes;
// absent when there is more than that.
std::optional<std::string> readRest(HANDLE file, std::uintmax_t limit) {
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const std::size_t got = readSome(file, buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (bytes.size() + got > limit) return std::nullopt;
    bytes.append(buffer, got);
  }
}

bool isMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

class HandleWriter final : public FileWriter {
 public:
  explicit HandleWriter(UniqueHandle file) : file_(std::move(file)) {}
  bool write(std::string_view bytes) override { return writeAll(file_.get(), bytes); }

 private:
  UniqueHandle file_;
};

// Reads on from the handle's own position, so bytes added after an end of file are seen.
class HandleReader final : public FileReader {
 public:
  explicit HandleReader(UniqueHandle file) : file_(std::move(file)) {}
  std::size_t read(char* buffer, std::size_t size) override { return readSome(file_.get(), buffer, size); }

 private:
  UniqueHandle file_;
};

class WindowsFileStore final : public FileStore {
 public:
  SysStatus ensurePrivateFolder(const std::filesystem::path& folder) override {
    return EnsurePrivateFolder(folder);
  }

  SysStatus writePrivateFile(const std::filesystem::path& file, std::string_view content) override {
    return WritePrivateFile(file, content);
  }

  SysStatus writeRunFile(const std::filesystem::path& file, std::string_view content) override {
    return WritePrivateFile(file, content, FileDurability::ThisBootOnly);
  }

  bool append(const std::filesystem::path& file, std::string_view bytes) override {
    // One WriteFile on an append-only handle lands whole at the end, whoever else appends;
    // split into pieces it would not, so larger amounts are refused.
    if (bytes.size() > kChunk) return false;
    // Threads of this process also queue up, so a log never depends on how the file
    // system orders two appends in flight.
    std::lock_guard lock(appendMutex_);
    const UniqueHandle out = openFile(file, FILE_APPEND_DATA, OPEN_ALWAYS);
    if (!out) return false;
    DWORD written = 0;
    return WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }

  std::unique_ptr<FileWriter> create(const std::filesystem::path& file) override {
    UniqueHandle out = openFile(file, GENERIC_WRITE, CREATE_ALWAYS);
    if (!out) return nullptr;
    return std::make_unique<HandleWriter>(std::move(out));
  }

  FileContent read(const std::filesystem::path& file, std::uintmax_t maxBytes) override {
    // The link itself rather than its target, and a folder opens too, so both can be
    // told apart from a file and refused.
    const UniqueHandle in = openFile(file, GENERIC_READ, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (!in) {
      return {isMissing(GetLastError()) ? FileContent::Outcome::Missing : FileContent::Outcome::Unreadable, {}};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(in.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(in.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
      return {FileContent::Outcome::NotAFile, {}};
    const std::uintmax_t size = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes) return {FileContent::Outcome::NotAFile, {}};
    // Bounded again while reading: the file may grow meanwhile.
    std::optional<std::string> bytes = readRest(in.get(), maxBytes);
    if (!bytes) return {FileContent::Outcome::NotAFile, {}};
    return {FileContent::Outcome::Read, std::move(*bytes)};
  }

  std::optional<std::string> readEnd(const std::filesystem::path& file, std::size_t maxBytes) override {
    const UniqueHandle in = openFile(file, GENERIC_READ, OPEN_EXISTING);
    if (!in) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(in.get(), &size)) return std::nullopt;
    LARGE_INTEGER start{};
    start.QuadPart = std::max<LONGLONG>(size.QuadPart - static_cast<LONGLONG>(std::min<std::size_t>(
                                                            maxBytes, std::numeric_limits<LONGLONG>::max())),
                                        0);
    if (!SetFilePointerEx(in.get(), start, nullptr, FILE_BEGIN)) return std::nullopt;
    // Sized by what is there, not by the limit, which may be far larger.
    std::string bytes(static_cast<std::size_t>(size.QuadPart - start.QuadPart), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const std::size_t got = readSome(in.get(), bytes.data() + filled, bytes.size() - filled);
      if (got == 0) break;
      filled += got;
    }
    bytes.resize(filled);
    return bytes;
  }

  std::unique_ptr<FileReader> follow(const std::filesystem::path& file) override {
    UniqueHandle in = openFile(file, GENERIC_READ, OPEN_EXISTING);
    if (!in) return nullptr;
    return std::make_unique<HandleReader>(std::move(in));
  }

  bool exists(const std::filesystem::path& path) override {
    // No access asked for, so no sharing conflict; a link is followed to its target.
    const UniqueHandle probe = openFile(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (probe) return true;
    const DWORD code = GetLastError();
    // Something is there that may not be looked at (another user's, or in use).
    return !isMissing(code) && code != ERROR_INVALID_NAME;
  }

  bool remove(const std::filesystem::path& path) override {
    const std::wstring name = path.wstring();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return isMissing(GetLastError());
    // A folder link (junction, symbolic link) is removed itself, as a folder would be.
    const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(name.c_str())
                                                                 : DeleteFileW(name.c_str());
    return removed || isMissing(GetLastError());
  }

  bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_REPLACE_EXISTING);
  }

  std::unique_ptr<FileLock> lock(const std::filesystem::path& file, SysStatus& error) override {
    return FileLock::TryAcquire(file, error);
  }

 private:
  std::mutex appendMutex_;
};

}  // namespace

FileStore& SystemFileStore() {
  // One serves every caller and thread; its only state is the append queue.
  static WindowsFileStore store;
  return store;
}

}  // namespace korvanta
