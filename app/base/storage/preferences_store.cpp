/*
 * Keeps string preferences in a map and saves them from one background thread. Each change bumps a
 * generation number under the mutex and wakes the writer, which copies the map, writes it with the
 * lock released, then records which generation was saved or failed. flush() compares those numbers
 * to learn whether the changes it waits for have reached the disk. The constructor loads the file
 * before the writer starts, and the destructor flushes before stopping it.
 */
#include "app/base/storage/preferences_store.h"

#include <iostream>
#include <system_error>
#include <utility>
#include <vector>

#include "app/base/core/json.h"
#include "app/base/storage/data_folder.h"
#include "app/base/storage/private_file.h"
#include "channel/utf8.h"

namespace korvanta::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLogPrefix = "[preferences] ";

// The store file's text: one JSON object whose values are all strings.
template <typename Snapshot>
std::string encodeStore(const Snapshot& snapshot) {
  // Starts as an object so that an empty store is written as {} and not null, which load() would
  // treat as damage.
  Json object = Json::object();
  for (const auto& [key, value] : snapshot) object[key] = *value;
  // Never refuses: a stray byte that is not UTF-8 becomes U+FFFD.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Shared by the writer and the start-up cleanup, so leftovers match: preferences.json gives
// "preferences.json.tmp.".
std::string temporaryPrefix(const fs::path& file) { return file.filename().string() + ".tmp."; }

void removeTemporaries(const fs::path& file) {
  // A bare file name has no parent path, and an empty path cannot be listed.
  const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string prefix = temporaryPrefix(file);
  std::error_code ec;
  // Errors go to `ec` instead of being thrown; a folder that does not exist yet simply ends the
  // scan.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0 && it->is_regular_file(ec)) fs::remove(it->path(), ec);
  }
}

}  // namespace

fs::path PreferencesStore::defaultPath() { return dataFolder() / "preferences.json"; }

fs::path PreferencesStore::corruptPathFor(const fs::path& file) {
  fs::path aside = file;
  aside += ".corrupt";
  return aside;
}

PreferencesStore::PreferencesStore(fs::path file) : file_(std::move(file)) {
  // Runs before the writer thread exists, which is why load() touches values_ without the lock.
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
    // Set under the mutex so the writer cannot test its wait condition, miss the change and then
    // sleep through the wake-up.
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
    const std::optional<std::string> text = private_file::read(file_);
    if (!text) return;  // first run: empty store
    Json document = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
      problem = "not valid JSON";
    } else if (!document.is_object()) {
      problem = "not a JSON object";
    } else {
      // Filled separately so that values_ changes only if the whole file is good: {"a":"1","b":2}
      // loads nothing, not even "a".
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
  std::error_code error;
  fs::rename(file_, aside, error);
  if (error) std::cerr << kLogPrefix << "cannot move it aside: " << error.message() << '\n';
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
  // A new string is allocated instead of changing the old one, because a snapshot being written
  // may still share the old text.
  auto shared = std::make_shared<const std::string>(std::move(value));
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(std::move(key), std::move(shared));
  markChanged();
}

void PreferencesStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  // Removing an absent key changes no generation and so causes no disk write.
  if (it == values_.end()) return;
  values_.erase(it);
  markChanged();
}

// Callers must hold mutex_. The new generation number stands for the map as it is now.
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
  // Success of an attempt already running is accepted too, provided its snapshot included the
  // target generation.
  attemptDone_.wait(lock, [&] {
    return savedGen_ >= target || (failedAttempt_ >= firstCounted && failedGen_ >= target);
  });
  if (savedGen_ < target) throw PreferencesWriteError(lastError_);
}

void PreferencesStore::setFailureListener(FailureListener listener) {
  // A listener set while saving is already failing is not told of it; it hears of the next failure
  // after a successful save.
  std::lock_guard lock(mutex_);
  failureListener_ = std::move(listener);
}

void PreferencesStore::setRetryDelay(std::chrono::milliseconds delay) {
  // A retry pause already under way keeps its old length, since the writer is not woken here.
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
    // Tested instead of stopping_, so a write already asked for is still attempted before the
    // thread ends.
    if (!attemptWanted_) return;
    // Cleared before the lock is released, so a change made during the write sets it again and
    // gets its own round.
    attemptWanted_ = false;
    const std::uint64_t gen = changeGen_;
    // Copied under the same lock as `gen`, so the number describes exactly this content.
    const Snapshot snapshot = values_;
    writing_ = true;
    lock.unlock();

    std::string error;
    try {
      private_file::replace(file_, encodeStore(snapshot), temporaryPrefix(file_));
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
        // Copied and called without the lock, so the listener may use get() or set() and may be
        // replaced meanwhile. It must not call flush(), which would wait for an attempt only this
        // thread can make, nor throw, which would end the process.
        if (const FailureListener listener = failureListener_) {
          lock.unlock();
          listener(error);
          lock.lock();
        }
      }
    }
    // Wakes all waiters, as several flush() calls may be waiting for different generations.
    attemptDone_.notify_all();
  }
}

}  // namespace korvanta::app
