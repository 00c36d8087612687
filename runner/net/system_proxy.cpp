#include "runner/net/system_proxy.h"

#include <charconv>
#include <system_error>
#include <utility>

#include "runner/platform/os_services.h"

namespace korvanta {

namespace {

// The backup file: a header line, the snapshot's length in decimal on its own line, then
// the snapshot's bytes. The length tells a complete file from a damaged one.
constexpr std::string_view kBackupHeader = "korvanta-proxy-backup 1\n";
constexpr std::size_t kMaxBackupBytes = 1 << 20;

std::string encodeBackup(const std::string& snapshot) {
  return std::string(kBackupHeader) + std::to_string(snapshot.size()) + "\n" + snapshot;
}

std::optional<std::string> decodeBackup(const std::string& content) {
  if (content.compare(0, kBackupHeader.size(), kBackupHeader) != 0) return std::nullopt;
  const std::size_t lengthStart = kBackupHeader.size();
  const std::size_t lengthEnd = content.find('\n', lengthStart);
  if (lengthEnd == std::string::npos || lengthEnd == lengthStart) return std::nullopt;
  std::size_t length = 0;
  const char* first = content.data() + lengthStart;
  const char* last = content.data() + lengthEnd;
  auto [end, error] = std::from_chars(first, last, length);
  if (error != std::errc() || end != last) return std::nullopt;
  const std::size_t bodyStart = lengthEnd + 1;
  if (content.size() - bodyStart != length) return std::nullopt;
  return content.substr(bodyStart);
}

enum class BackupFile { Missing, Damaged, Read };

BackupFile readBackupFile(FileStore& files, const std::filesystem::path& file, std::string& snapshot) {
  const FileContent content = files.read(file, kMaxBackupBytes);
  if (content.outcome == FileContent::Outcome::Missing) return BackupFile::Missing;
  if (content.outcome != FileContent::Outcome::Read) return BackupFile::Damaged;
  auto decoded = decodeBackup(content.bytes);
  if (!decoded) return BackupFile::Damaged;
  snapshot = std::move(*decoded);
  return BackupFile::Read;
}

struct LeftoverBackup {
  std::optional<std::string> snapshot;  // none: no file, or a damaged one
  bool damaged = false;
};

// A damaged file is moved aside, kept for a person to look at but never applied.
LeftoverBackup readLeftoverBackup(FileStore& files, const std::filesystem::path& file) {
  LeftoverBackup leftover;
  std::string snapshot;
  switch (readBackupFile(files, file, snapshot)) {
    case BackupFile::Missing:
      break;
    case BackupFile::Damaged: {
      std::filesystem::path aside = file;
      aside += ".corrupt";
      if (!files.rename(file, aside)) files.remove(file);
      leftover.damaged = true;
      break;
    }
    case BackupFile::Read:
      leftover.snapshot = std::move(snapshot);
      break;
  }
  return leftover;
}

}  // namespace

SystemProxy::SystemProxy(ProxySettings& settings, FileStore& files, std::filesystem::path backupFile)
    : settings_(settings), files_(files), backupFile_(std::move(backupFile)) {}

SystemProxy::SystemProxy(ProxySettings& settings, std::filesystem::path backupFile)
    : SystemProxy(settings, SystemFileStore(), std::move(backupFile)) {}

bool SystemProxy::AdoptLeftoverBackup() {
  if (backup_) return true;  // the file is this run's own backup
  LeftoverBackup leftover = readLeftoverBackup(files_, backupFile_);
  if (leftover.snapshot) backup_ = std::move(*leftover.snapshot);  // the file stays until a clear
  return !leftover.damaged;
}

bool SystemProxy::RestoreLeftoverBackup() {
  if (backup_) return true;  // the file is this run's own backup
  LeftoverBackup leftover = readLeftoverBackup(files_, backupFile_);
  if (!leftover.snapshot) return !leftover.damaged;
  std::string snapshot = std::move(*leftover.snapshot);
  if (settings_.restore(snapshot)) {
    files_.remove(backupFile_);
    return true;
  }
  // Not restored yet: hold on to it, so that a later switch keeps it as the user's
  // settings and a later clear tries again.
  backup_ = std::move(snapshot);
  return false;
}

bool SystemProxy::SetSystemProxy(const std::string& socksHost, int socksPort,
                                 const std::string& httpHost, int httpPort) {
  if (!settings_.available()) return false;
  if (!backup_) {
    std::string snapshot = settings_.snapshot().value_or(std::string(kProxyOffSnapshot));
    // On disk before anything changes, so that a crash cannot lose the user's settings.
    if (!files_.writePrivateFile(backupFile_, encodeBackup(snapshot)).ok()) return false;
    backup_ = std::move(snapshot);
  }
  return settings_.apply(ProxyEndpoints{socksHost, socksPort, httpHost, httpPort});
}

bool SystemProxy::ClearSystemProxy() {
  if (!backup_) return true;
  // A backup that could not be put back is kept (in memory and on disk) for the next try.
  if (!settings_.restore(*backup_)) return false;
  backup_.reset();
  files_.remove(backupFile_);
  return true;
}

}  // namespace korvanta
