#pragma once

// Switching the machine's resolver file (/etc/resolv.conf) to the tunnel's DNS servers
// where no per-link DNS service runs, and putting the original back afterwards.
//
// The first switch saves the file as it was (contents, mode and owner; or the symbolic
// link and its target; or the fact that there was none) in the private state folder.
// That backup is the record that the file is switched: it survives a crash, so a later
// run (a new object over the same state folder) can still restore the original.

#include <filesystem>
#include <string>
#include <vector>

#include "runner/platform/ip_address.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

class ResolvConfSwitch {
 public:
  ResolvConfSwitch(std::filesystem::path resolvConf, std::filesystem::path stateFolder);

  // Replaces the resolver file with nameserver lines for `servers`. A backup that already
  // exists (an earlier switch, or one left by a crashed run) is kept, so the original is
  // never lost to a second switch. On failure the resolver file is unchanged, and the
  // text says which step failed and why ("creating a temporary file in /etc failed:
  // Permission denied").
  SysStatus switchTo(const std::vector<IpAddress>& servers);

  // Puts the saved original back exactly and deletes the backup. Success, doing nothing,
  // when there is no backup. A backup that cannot be read or belongs to another resolver
  // file is left in place and reported.
  SysStatus restore();

  // A backup exists, so the resolver file is (or may be) switched.
  bool switched() const;

  const std::filesystem::path& resolvConf() const { return resolvConf_; }
  std::filesystem::path backupPath() const;

  // The text written while switched: a comment line, then one "nameserver" line per server.
  static std::string switchedContent(const std::vector<IpAddress>& servers);

 private:
  SysStatus saveOriginal();

  std::filesystem::path resolvConf_;
  std::filesystem::path stateFolder_;
};

}  // namespace korvanta
