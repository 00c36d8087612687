/*
 * Puts back what an earlier run left recorded before a new run may record anything. CrashSafeOs
 * takes the folder's lock, reads the old journal, has UndoRecordedChanges go through the entries,
 * deletes the file and only then builds the recording layer. The lock has to come first, as the
 * journal of a live owner describes changes still in use. CleanUpUnownedLeftovers gets the same
 * work done by constructing a CrashSafeOs and letting it go.
 */
#include "runner/recovery/crash_safe_os.h"

#include <cerrno>
#include <stdexcept>

namespace korvanta {

namespace {

using Kind = RecordedChange::Kind;

void logUndo(const RecoveryLog& log, const RecordedChange& change, const SysStatus& status) {
  if (!log) return;
  // Success is tested first because ChangeIsGone is true for it as well.
  if (status.ok()) {
    log("put back " + change.describe());
  } else if (ChangeIsGone(status)) {
    log(change.describe() + " was gone already");
  } else {
    log(FormatSysError("could not put back " + change.describe(), status));
  }
}

}  // namespace

void UndoRecordedChanges(OsServices& os, const std::vector<RecordedChange>& changes,
                         const RecoveryLog& log, std::uint32_t processWaitMs) {
  const auto each = [&](Kind kind, const std::function<SysStatus(const RecordedChange&)>& undo) {
    // Each pass goes backwards and takes one kind: from route A, core, route B the core is undone
    // first, then B, then A.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change)
      if (change->kind == kind) logUndo(log, *change, undo(*change));
  };
  // The cores first: OpenVPN takes its own routes down when asked to end, and a device
  // stays busy while a core holds it.
  each(Kind::Process, [&](const RecordedChange& change) {
    const std::optional<ProcessIdentity> now = os.processes().identify(change.process.pid);
    // A pid may have been reused, so a different identity counts as gone and that process is left
    // running.
    if (!now || *now != change.process) return SysStatus::fromErrno(ESRCH);
    // EBUSY is not among ChangeIsGone's codes, so a core that would not end is logged as not put
    // back.
    return os.processes().end(change.process, processWaitMs) ? SysStatus::success()
                                                            : SysStatus::fromErrno(EBUSY);
  });
  each(Kind::Route, [&](const RecordedChange& change) { return os.network().deleteRoute(change.route); });
  each(Kind::Address, [&](const RecordedChange& change) {
    return os.network().deleteAddress(change.interfaceIndex, change.address);
  });
  each(Kind::Metric, [&](const RecordedChange& change) {
    // Only while the link is there: its index may be another link's by now otherwise.
    const LinkList links = os.network().listLinks();
    for (const NetLink& link : links.links)
      if (link.index == change.interfaceIndex) return os.network().resetInterfaceMetric(change.interfaceIndex);
    return SysStatus::fromErrno(ENODEV);
  });
  each(Kind::Device, [&](const RecordedChange& change) { return os.tunDevices().remove(change.device); });
  // Runs even for an empty list: the resolver's backup is kept below this layer and has no entry
  // in the journal.
  const SysStatus dns = os.network().restoreLeftoverDns();
  if (!dns.ok() && log) log(FormatSysError("could not restore the resolver", dns));
}

CrashSafeOs::CrashSafeOs(OsServices& os, const std::filesystem::path& stateFolder, RecoveryLog log)
    : journal_(std::make_shared<ChangeJournal>(os.files(), stateFolder / kChangeJournalFileName)) {
  SysStatus error;
  lock_ = os.files().lock(stateFolder / kServiceLockFileName, error);
  if (!lock_) {
    if (error.code == EWOULDBLOCK)
      throw std::runtime_error("another process runs the VPN service on " + stateFolder.string());
    throw std::runtime_error(FormatSysError("cannot lock " + (stateFolder / kServiceLockFileName).string(), error));
  }
  std::vector<std::string> problems;
  // journal_ starts with an empty list and its first write replaces the file, so the old entries
  // are read before that.
  const std::vector<RecordedChange> left = ChangeJournal::Read(os.files(), journal_->file(), &problems);
  if (log)
    for (const std::string& problem : problems) log("journal " + journal_->file().string() + ": " + problem);
  if (!left.empty() && log) log("cleaning up after a run that ended without doing so");
  UndoRecordedChanges(os, left, log);
  os.files().remove(journal_->file());
  recording_ = std::make_unique<RecordingOsServices>(os, journal_);
}

bool CleanUpUnownedLeftovers(FileStore& files, const std::filesystem::path& stateFolder,
                             const std::function<std::unique_ptr<OsServices>()>& makeOs,
                             const RecoveryLog& log) {
  // Checked first so that no OS layer is made when nothing was recorded.
  if (!files.exists(stateFolder / kChangeJournalFileName)) return false;
  const std::unique_ptr<OsServices> os = makeOs();
  if (!os) return false;
  try {
    CrashSafeOs recovered(*os, stateFolder, log);
  } catch (const std::runtime_error&) {
    return false;  // its owner is alive and keeps its own changes
  }
  return true;
}

bool CleanUpUnownedLeftovers(const std::filesystem::path& stateFolder,
                             const std::function<std::unique_ptr<OsServices>()>& makeOs,
                             const RecoveryLog& log) {
  return CleanUpUnownedLeftovers(SystemFileStore(), stateFolder, makeOs, log);
}

}  // namespace korvanta
