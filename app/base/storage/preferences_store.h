#pragma once
// The key-value preferences store behind LocalStorage: string keys to string values, kept
// in memory and persisted as one JSON object file.
//
// Reads and writes work on the in-memory copy, so a written value is visible to every later
// read at once. A background writer thread persists the latest snapshot (changes made while
// it is writing are coalesced into the next snapshot); callers never wait for the disk except
// in flush() and the destructor. The file is replaced atomically (a private temporary file,
// flushed to the disk, renamed over the old one; see private_file.h), so a crash leaves
// either the old or the new store on disk.
// A damaged file never stops start-up: it is moved aside as "<name>.corrupt".
#include <condition_variable>
#include <functional>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace korvanta::app {

// A snapshot could not be written to disk; the message says which step failed and why.
class PreferencesWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PreferencesStore {
 public:
  // preferences.json in dataFolder(): $KORVANTA_HOME when that is set; otherwise on Linux
  // $XDG_DATA_HOME/korvanta, else $HOME/.local/share/korvanta; on Windows %APPDATA%\Korvanta.
  static std::filesystem::path defaultPath();

  // Loads `file` into memory and starts the writer. A missing file is an empty store; a
  // damaged one is moved aside as "<file>.corrupt" and the store starts empty. Leftover
  // temporary files of an interrupted writer are removed.
  explicit PreferencesStore(std::filesystem::path file);
  // Waits for the writer to persist the last change (a failure is reported on stderr).
  ~PreferencesStore();

  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  const std::filesystem::path& path() const { return file_; }

  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const;

  // Both update memory at once and schedule a background write. `set` rejects a key or value
  // that is not valid UTF-8 (std::invalid_argument): it could never be written as JSON.
  void set(std::string key, std::string value);
  void remove(std::string_view key);

  // Blocks until every change made before the call is on disk. Throws PreferencesWriteError
  // when the latest attempt to write them failed (after one fresh retry).
  void flush();

  // Called on the writer's thread when saving starts to fail (a full disk, a read-only
  // folder), once until a save succeeds again. Everything stays in memory, and the writer
  // tries again every `retryDelay` until it succeeds.
  using FailureListener = std::function<void(const std::string& error)>;
  void setFailureListener(FailureListener listener);
  static constexpr std::chrono::milliseconds kDefaultRetryDelay{5000};
  void setRetryDelay(std::chrono::milliseconds delay);

  // Path of the aside copy of a damaged store file.
  static std::filesystem::path corruptPathFor(const std::filesystem::path& file);

 private:
  using Value = std::shared_ptr<const std::string>;
  using Snapshot = std::map<std::string, Value, std::less<>>;

  void load();
  void writerLoop();
  void markChanged();

  std::filesystem::path file_;

  mutable std::mutex mutex_;
  std::condition_variable writerWake_;
  std::condition_variable attemptDone_;
  // Values are shared with the snapshots the writer takes, so taking one copies no text.
  Snapshot values_;
  std::uint64_t changeGen_ = 0;     // bumped by every change
  std::uint64_t savedGen_ = 0;      // change generation last written successfully
  std::uint64_t attempts_ = 0;      // completed write attempts
  std::uint64_t failedAttempt_ = 0; // number of the last failed attempt (0: none)
  std::uint64_t failedGen_ = 0;     // generation that attempt tried to write
  std::string lastError_;
  FailureListener failureListener_;
  std::chrono::milliseconds retryDelay_ = kDefaultRetryDelay;
  bool failing_ = false;            // the last attempt failed and no save has worked since
  bool attemptWanted_ = false;
  bool writing_ = false;            // the writer is between snapshot and result
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace korvanta::app
