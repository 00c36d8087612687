#pragma once

// Points the desktop's proxy settings at the core's local SOCKS and HTTP inbounds and
// puts the user's own settings back afterwards. The user's settings from before the first
// switch are kept in memory and in a private file until they are restored, so a crash
// cannot lose them: the next start restores a backup it finds, or adopts it when the
// connection that switched the proxy may still be up.

#include <filesystem>
#include <optional>
#include <string>

#include "runner/platform/file_store.h"
#include "runner/platform/proxy_settings.h"

namespace korvanta {

class SystemProxy {
 public:
  // The backup is kept in `files`; both must outlive the switch.
  SystemProxy(ProxySettings& settings, FileStore& files, std::filesystem::path backupFile);
  // The backup on this machine's disk.
  SystemProxy(ProxySettings& settings, std::filesystem::path backupFile);

  // Restores and removes a backup left by a run that ended without clearing; true when
  // there was none or it was restored.
  bool RestoreLeftoverBackup();
  // Takes a backup left by an earlier run as this run's own, without touching the
  // desktop: a later switch keeps it as the user's settings and a later clear puts it
  // back. A damaged file is moved aside as by RestoreLeftoverBackup; false then.
  bool AdoptLeftoverBackup();

  bool SetSystemProxy(const std::string& socksHost, int socksPort, const std::string& httpHost,
                      int httpPort);
  bool ClearSystemProxy();

  bool backupTaken() const { return backup_.has_value(); }
  // Whether this desktop has settings the switch knows how to change.
  bool DesktopSupported() { return settings_.available(); }

 private:
  ProxySettings& settings_;
  FileStore& files_;
  std::filesystem::path backupFile_;
  std::optional<std::string> backup_;
};

}  // namespace korvanta
