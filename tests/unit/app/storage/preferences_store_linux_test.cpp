// The Linux side of the preferences store: files and folders private by mode, the XDG data
// folder, a writer killed at any step, a full disk.
#include "app/base/storage/preferences_store.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/base/core/json.h"
#include "tests/support/temp_dir.h"

namespace korvanta::app {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDir;

mode_t permissionsOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The store file as a plain JSON document, as another program would read it.
Json fileContent(const fs::path& file) { return Json::parse(test_support::readFile(file)); }

TEST(PreferencesStoreTest, TheFileAndTheFoldersItCreatesAreTheUsersAlone) {
  TempDir dir;
  const fs::path file = dir / "data" / "korvanta" / "preferences.json";
  PreferencesStore store(file);
  store.set("servers", "[]");
  store.flush();
  EXPECT_EQ(permissionsOf(file), 0600u);
  EXPECT_EQ(permissionsOf(dir / "data" / "korvanta"), 0700u);
  EXPECT_EQ(permissionsOf(dir / "data"), 0700u);
}

class EnvironmentOverride {
 public:
  EnvironmentOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvironmentOverride() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PreferencesStoreTest, DefaultPathFollowsXdgDataHome) {
  EnvironmentOverride korvantaHome("KORVANTA_HOME", nullptr);
  EnvironmentOverride home("HOME", "/home/ann");
  {
    EnvironmentOverride xdg("XDG_DATA_HOME", "/data/ann");
    EXPECT_EQ(PreferencesStore::defaultPath(), fs::path("/data/ann/korvanta/preferences.json"));
  }
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    SCOPED_TRACE(ignored ? ignored : "(unset)");
    EnvironmentOverride xdg("XDG_DATA_HOME", ignored);
    EXPECT_EQ(PreferencesStore::defaultPath(),
              fs::path("/home/ann/.local/share/korvanta/preferences.json"));
  }
}

TEST(PreferencesStoreTest, KorvantaHomeHoldsTheStoreWhenSet) {
  EnvironmentOverride xdg("XDG_DATA_HOME", "/data/ann");
  {
    EnvironmentOverride korvantaHome("KORVANTA_HOME", "/srv/k");
    EXPECT_EQ(PreferencesStore::defaultPath(), fs::path("/srv/k/preferences.json"));
  }
  {
    EnvironmentOverride korvantaHome("KORVANTA_HOME", "rel/k");
    EXPECT_EQ(PreferencesStore::defaultPath(), fs::current_path() / "rel/k/preferences.json");
  }
  EnvironmentOverride korvantaHome("KORVANTA_HOME", "");
  EXPECT_EQ(PreferencesStore::defaultPath(), fs::path("/data/ann/korvanta/preferences.json"));
}

// --- Crash safety -------------------------------------------------------------------------

constexpr std::size_t kBigValueSize = 1 << 20;

std::string bigValue(long serial) {
  std::string value = "serial-" + std::to_string(serial) + ":";
  value.append(kBigValueSize, static_cast<char>('a' + serial % 26));
  return value;
}

// The serial of a value bigValue() made, or nullopt when the text is anything else.
std::optional<long> serialOf(const std::string& value) {
  const std::size_t colon = value.find(':');
  if (value.rfind("serial-", 0) != 0 || colon == std::string::npos) return std::nullopt;
  const long serial = std::strtol(value.c_str() + 7, nullptr, 10);
  if (value != bigValue(serial)) return std::nullopt;
  return serial;
}

// Counts file-system events in a folder: creation, writes, closing and renames.
class FolderEvents {
 public:
  explicit FolderEvents(const fs::path& dir) : fd_(::inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0)
      ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~FolderEvents() { ::close(fd_); }
  bool ok() const { return fd_ >= 0; }

  // Blocks until `count` more events have happened; false when the folder stays quiet for
  // far longer than any write takes (the writer is stuck).
  bool waitFor(int count) {
    alignas(inotify_event) char buffer[64 * 1024];
    while (count > 0) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 30'000) != 1) return false;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        --count;
      }
    }
    return true;
  }

 private:
  int fd_;
};

// A child process keeps saving a large value while the parent kills it right after a
// varying number of file events in the store's folder, so the kill lands at different steps
// of a write (temporary file, data, sync, rename). The file must always be a complete store
// holding the value from before the round or one the child saved.
TEST(PreferencesStoreCrashTest, KilledWriterNeverLeavesADamagedFile) {
  TempDir dir;
  const fs::path file = dir / "preferences.json";
  {
    PreferencesStore store(file);
    store.set("stable", "kept");
    store.set("big", bigValue(0));
  }

  long lastSerial = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const long firstSerial = (round + 1) * 1'000'000L;
    FolderEvents events(dir.path());
    ASSERT_TRUE(events.ok());
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      PreferencesStore store(file);
      const char started = 'x';
      if (::write(pipeFds[1], &started, 1) != 1) ::_exit(1);
      for (long serial = firstSerial;; ++serial) store.set("big", bigValue(serial));
    }
    ::close(pipeFds[1]);
    char started = 0;
    ASSERT_EQ(::read(pipeFds[0], &started, 1), 1) << "the writing child did not start";
    ::close(pipeFds[0]);

    const bool wroteOn = events.waitFor(1 + (round * 5) % 17);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(wroteOn) << "the writing child stopped writing";

    Json document;
    ASSERT_NO_THROW(document = fileContent(file));
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document.value("stable", ""), "kept");
    ASSERT_TRUE(document["big"].is_string());
    const std::optional<long> serial = serialOf(document["big"].get<std::string>());
    ASSERT_TRUE(serial.has_value()) << "the stored value is damaged";
    EXPECT_TRUE(*serial == lastSerial || *serial >= firstSerial)
        << "found serial " << *serial << " after " << lastSerial;
    lastSerial = *serial;
  }

  PreferencesStore reopened(file);
  EXPECT_EQ(reopened.get("big"), bigValue(lastSerial));
  EXPECT_FALSE(fs::exists(PreferencesStore::corruptPathFor(file)));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"preferences.json"});  // leftovers cleaned up
}

// A small tmpfs of the test's own, filled up: saving fails as on a full disk.
class FullDisk {
 public:
  FullDisk() {
    if (::geteuid() != 0 || ::mount("korvanta-test", dir_.path().c_str(), "tmpfs", 0, "size=256k") != 0) return;
    mounted_ = true;
  }
  ~FullDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  fs::path path() const { return dir_.path(); }
  void fill() {
    std::ofstream filler(dir_.path() / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  void makeRoom() { fs::remove(dir_.path() / "filler"); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A full disk loses nothing: the changes stay readable, the failure is told once, and the
// writer saves them by itself once there is room again.
TEST(PreferencesStoreTest, AFullDiskIsToldOnceAndTheChangesAreSavedWhenThereIsRoom) {
  FullDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
  const fs::path file = disk.path() / "preferences.json";
  PreferencesStore store(file);
  std::mutex mutex;
  std::vector<std::string> told;
  store.setFailureListener([&](const std::string& error) {
    std::lock_guard lock(mutex);
    told.push_back(error);
  });
  store.setRetryDelay(std::chrono::milliseconds(20));
  store.set("kept", "before");
  store.flush();

  disk.fill();
  const std::string big(16 * 1024, 'b');
  store.set("a", big);
  EXPECT_THROW(store.flush(), PreferencesWriteError);
  store.set("b", "2");
  EXPECT_THROW(store.flush(), PreferencesWriteError);
  EXPECT_EQ(store.get("a"), big);
  EXPECT_EQ(store.get("b"), "2");
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(told.size(), 1u) << "told once, not at every attempt";
    EXPECT_NE(told[0].find("No space left"), std::string::npos) << told[0];
  }
  EXPECT_NE(readFile(file).find("before"), std::string::npos) << "the last good file is kept";

  disk.makeRoom();
  ASSERT_TRUE(eventually([&] { return readFile(file).find("\"b\"") != std::string::npos; }))
      << "the writer tries again by itself";
  EXPECT_NO_THROW(store.flush());
  const Json saved = Json::parse(readFile(file));
  EXPECT_EQ(saved.at("a"), big);
  EXPECT_EQ(saved.at("kept"), "before");
}

}  // namespace
}  // namespace korvanta::app
