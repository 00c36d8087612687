#include "app/base/storage/preferences_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>
#include <utility>
#include <vector>

#include "app/base/core/json.h"
#include "channel/utf8.h"

namespace korvanta::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLogPrefix = "[preferences] ";

std::string errnoText(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

// The store file's text: one JSON object whose values are all strings.
template <typename Snapshot>
std::string encodeStore(const Snapshot& snapshot) {
  Json object = Json::object();
  for (const auto& [key, value] : snapshot) object[key] = *value;
  // Never refuses: a stray byte that is not UTF-8 becomes U+FFFD.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string temporaryPrefix(const fs::path& file) { return file.filename().string() + ".tmp."; }

// Creates the missing folders on the way to `dir`, each private to the user.
void ensureFolder(const fs::path& dir) {
  if (dir.empty()) return;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw PreferencesWriteError(dir.string() + " is not a folder");
    return;
  }
  ensureFolder(dir.parent_path() == dir ? fs::path() : dir.parent_path());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw PreferencesWriteError(errnoText("cannot create " + dir.string(), errno));
}

void writeAll(int fd, std::string_view bytes, const fs::path& target) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw PreferencesWriteError(errnoText("cannot write " + target.string(), errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Replaces `file` with `bytes` so that a crash at any moment leaves either the old or the
// new content under the file's name.
void replaceFileAtomically(const fs::path& file, std::string_view bytes) {
  const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  ensureFolder(file.parent_path());

  std::string tmp = (dir / (temporaryPrefix(file) + "XXXXXX")).string();
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // created 0600 with O_EXCL
  if (fd < 0) throw PreferencesWriteError(errnoText("cannot create a file in " + dir.string(), errno));
  // Everything up to the rename only touches the temporary file; any failure removes it.
  const auto fail = [&](const std::string& what, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw PreferencesWriteError(errnoText(what + " " + tmp, err));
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
    const int err = errno;
    ::unlink(tmp.c_str());
    throw PreferencesWriteError(errnoText("cannot close " + tmp, err));
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw PreferencesWriteError(errnoText("cannot replace " + file.string(), err));
  }
  // The rename itself is durable only once the folder is synced.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) throw PreferencesWriteError(errnoText("cannot open " + dir.string(), errno));
  const int synced = ::fsync(dirFd);
  const int err = errno;
  ::close(dirFd);
  if (synced != 0) throw PreferencesWriteError(errnoText("cannot sync " + dir.string(), err));
}

// Whole content of `file`; nullopt when it does not exist. Other failures throw.
std::optional<std::string> readFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw std::runtime_error(errnoText("cannot open", errno));
  }
  std::string text;
  struct stat st {};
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

void removeTemporaries(const fs::path& file) {
  const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string prefix = temporaryPrefix(file);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0 && it->is_regular_file(ec)) fs::remove(it->path(), ec);
  }
}

}  // namespace

fs::path PreferencesStore::defaultPath() {
  // One folder for all of Korvanta's state, so scripts and tests can keep a user's own
  // data out of reach.
  if (const char* korvantaHome = std::getenv("KORVANTA_HOME"); korvantaHome && *korvantaHome)
    return fs::absolute(korvantaHome) / "preferences.json";
  fs::path base;
  // Relative values are invalid by the XDG rules and are ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set");
  }
  return base / "korvanta" / "preferences.json";
}

fs::path PreferencesStore::corruptPathFor(const fs::path& file) {
  fs::path aside = file;
  aside += ".corrupt";
  return aside;
}

PreferencesStore::PreferencesStore(fs::path file) : file_(std::move(file)) {
  load();
  writer_ = std::thread([this] { writerLoop(); });
}

PreferencesStore::~PreferencesStore() {
  try {
    flush();
  } catch (const std::exception& e) {
    std::cerr << kLogPrefix << "last changes not saved: " << e.what() << '\n';
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  writerWake_.notify_one();
  writer_.join();
}

void PreferencesStore::load() {
  removeTemporaries(file_);

  std::string problem;
  try {
    const std::optional<std::string> text = readFile(file_);
    if (!text) return;  // first run: empty store
    Json document = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
      problem = "not valid JSON";
    } else if (!document.is_object()) {
      problem = "not a JSON object";
    } else {
      Snapshot loaded;
      for (auto& [key, value] : document.items()) {
        if (!value.is_string()) {
          problem = "value of \"" + key + "\" is not a string";
          break;
        }
        loaded.insert_or_assign(key, std::make_shared<const std::string>(
                                         std::move(value.get_ref<std::string&>())));
      }
      if (problem.empty()) {
        values_ = std::move(loaded);
        return;
      }
    }
  } catch (const std::exception& e) {
    problem = e.what();
  }

  // Keep the damaged file for inspection and start empty: losing the settings is better
  // than an app that cannot start.
  const fs::path aside = corruptPathFor(file_);
  std::cerr << kLogPrefix << file_.string() << " is damaged (" << problem << "); moved to "
            << aside.string() << " and starting empty\n";
  if (::rename(file_.c_str(), aside.c_str()) != 0)
    std::cerr << kLogPrefix << errnoText("cannot move it aside", errno) << '\n';
}

std::optional<std::string> PreferencesStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it->second;
}

bool PreferencesStore::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_.find(key) != values_.end();
}

void PreferencesStore::set(std::string key, std::string value) {
  if (!korvanta::isValidUtf8(key)) throw std::invalid_argument("preference key is not valid UTF-8");
  if (!korvanta::isValidUtf8(value))
    throw std::invalid_argument("value of preference \"" + key + "\" is not valid UTF-8");
  auto shared = std::make_shared<const std::string>(std::move(value));
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(std::move(key), std::move(shared));
  markChanged();
}

void PreferencesStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  markChanged();
}

void PreferencesStore::markChanged() {
  ++changeGen_;
  attemptWanted_ = true;
  writerWake_.notify_one();
}

void PreferencesStore::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = changeGen_;
  if (savedGen_ >= target) return;
  // An attempt already under way may have started from older data or before a transient
  // fault cleared; only a failure of an attempt that starts from now on counts.
  const std::uint64_t firstCounted = attempts_ + (writing_ ? 2 : 1);
  attemptWanted_ = true;
  writerWake_.notify_one();
  attemptDone_.wait(lock, [&] {
    return savedGen_ >= target || (failedAttempt_ >= firstCounted && failedGen_ >= target);
  });
  if (savedGen_ < target) throw PreferencesWriteError(lastError_);
}

void PreferencesStore::setFailureListener(FailureListener listener) {
  std::lock_guard lock(mutex_);
  failureListener_ = std::move(listener);
}

void PreferencesStore::setRetryDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  retryDelay_ = delay;
}

void PreferencesStore::writerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto wanted = [&] { return attemptWanted_ || stopping_; };
    if (failing_ && savedGen_ < changeGen_) {
      // Unsaved changes after a failure: try again after a pause, or at once when asked.
      if (!writerWake_.wait_for(lock, retryDelay_, wanted)) attemptWanted_ = true;
    } else {
      writerWake_.wait(lock, wanted);
    }
    if (!attemptWanted_) return;
    attemptWanted_ = false;
    const std::uint64_t gen = changeGen_;
    const Snapshot snapshot = values_;
    writing_ = true;
    lock.unlock();

    std::string error;
    try {
      replaceFileAtomically(file_, encodeStore(snapshot));
    } catch (const std::exception& e) {
      error = e.what();
    }

    lock.lock();
    writing_ = false;
    ++attempts_;
    if (error.empty()) {
      savedGen_ = std::max(savedGen_, gen);
      lastError_.clear();
      if (failing_) std::cerr << kLogPrefix << "saving works again\n";
      failing_ = false;
    } else {
      failedAttempt_ = attempts_;
      failedGen_ = gen;
      lastError_ = error;
      std::cerr << kLogPrefix << "saving failed: " << error << '\n';
      if (!failing_) {
        failing_ = true;
        if (const FailureListener listener = failureListener_) {
          lock.unlock();
          listener(error);
          lock.lock();
        }
      }
    }
    attemptDone_.notify_all();
  }
}

}  // namespace korvanta::app
