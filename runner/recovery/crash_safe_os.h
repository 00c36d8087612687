#pragma once

// The OS layer as the VPN service uses it when a crash must not leave the machine
// changed. The service's state folder holds a lock, held while the service runs, and
// the journal of what it changed. On start-up, what a run that ended without cleaning up
// recorded is put back: its cores ended (checked by pid, executable and start time, never
// by name), its routes, addresses and metrics removed, its persistent devices deleted
// and the resolver restored.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runner/platform/os_services.h"
#include "runner/recovery/change_journal.h"
#include "runner/recovery/recording_os_services.h"

namespace korvanta {

using RecoveryLog = std::function<void(const std::string& line)>;

inline constexpr const char* kChangeJournalFileName = "changes.journal";
inline constexpr const char* kServiceLockFileName = "vpn-service.lock";
// How long an orphaned core is given to end on SIGTERM before SIGKILL; OpenVPN takes
// its own routes down in that time.
inline constexpr std::uint32_t kOrphanEndWaitMs = 3000;

// Puts back every change in `changes` (cores first, then routes, addresses, metrics and
// devices, each in reverse order of making) and the resolver; one log line per change.
void UndoRecordedChanges(OsServices& os, const std::vector<RecordedChange>& changes,
                         const RecoveryLog& log, std::uint32_t processWaitMs = kOrphanEndWaitMs);

class CrashSafeOs {
 public:
  // Takes the folder's lock and cleans up after the run before. Throws
  // std::runtime_error when another live process runs the service on this folder.
  CrashSafeOs(OsServices& os, const std::filesystem::path& stateFolder, RecoveryLog log);
  CrashSafeOs(const CrashSafeOs&) = delete;
  CrashSafeOs& operator=(const CrashSafeOs&) = delete;

  // The layer to run the service on: every change it makes is recorded.
  OsServices& os() { return *recording_; }
  const ChangeJournal& journal() const { return *journal_; }

 private:
  std::unique_ptr<FileLock> lock_;
  std::shared_ptr<ChangeJournal> journal_;
  std::unique_ptr<RecordingOsServices> recording_;
};

// For a process that does not run the service itself: when no live process holds
// `stateFolder` and a run left changes recorded there (in `files`), puts them back on a
// layer made by `makeOs`. True when there was something to clean up.
bool CleanUpUnownedLeftovers(FileStore& files, const std::filesystem::path& stateFolder,
                             const std::function<std::unique_ptr<OsServices>()>& makeOs,
                             const RecoveryLog& log);
// The same for a state folder on this machine's disk.
bool CleanUpUnownedLeftovers(const std::filesystem::path& stateFolder,
                             const std::function<std::unique_ptr<OsServices>()>& makeOs,
                             const RecoveryLog& log);

}  // namespace korvanta
