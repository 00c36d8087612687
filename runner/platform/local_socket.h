#pragma once

// The socket between the user's processes (window, CLI) and the privileged helper: a
// Unix stream socket at a path on Linux, a named pipe on Windows. The helper listens and
// learns who each caller is from the system, not from anything the caller says; clients
// connect by path (a pipe's path on Windows: \\.\pipe\name).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/message_stream.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

// Who is at the other end of an accepted connection, as the system saw it connect.
struct PeerIdentity {
  std::int64_t pid = 0;
  // POSIX credentials.
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::vector<std::uint32_t> groups;  // the process's supplementary groups
  // Windows: the caller's user (SID text), what its access token says of it, and the
  // program it runs.
  std::string account;
  bool system = false;         // the LocalSystem account
  bool administrator = false;  // an enabled member of Administrators
  bool interactive = false;    // logged on at this machine (console or remote desktop)
  std::filesystem::path executable;
};

// True when the peer runs as root, or in group `gid` (as its group or a supplementary
// one, as the process had them when it connected).
bool PeerInGroup(const PeerIdentity& peer, std::uint32_t gid);

// Who may use what a listener serves.
struct CallerPolicy {
  // POSIX: root and members of this group; without a group id, root alone.
  std::string groupName = "korvanta";
  std::optional<std::uint32_t> groupId;
  // Windows: LocalSystem, administrators and interactive users, running a program from
  // this folder (the helper's own); empty admits any program.
  std::filesystem::path programFolder;
};

struct CallerVerdict {
  bool admitted = false;
  std::string who;      // for the log: "uid 1000 pid 42"
  std::string reason;   // for the log, when refused: "not in group korvanta"
  std::string refusal;  // the answer a refused caller reads
};

// The decision about one caller, by this system's rule.
CallerVerdict CheckCaller(const PeerIdentity& peer, const CallerPolicy& policy);

class LocalSocketConnection : public MessageStream {
 public:
  // The caller's identity; absent where the system cannot tell.
  virtual std::optional<PeerIdentity> peer() const = 0;
};

class LocalSocketListener {
 public:
  virtual ~LocalSocketListener() = default;
  // Waits for the next caller; nullptr once shut down, or with `error` on a failure.
  virtual std::unique_ptr<LocalSocketConnection> accept(SysStatus& error) = 0;
  // Wakes a waiting accept() for good; any thread.
  virtual void shutdown() = 0;
};

struct LocalSocketOptions {
  std::string path;
  // The socket's access: owner and `group` may connect (mode 0660); without a group, the
  // owner alone (0600).
  std::optional<std::uint32_t> group;
};

// Binds `options.path` (replacing a stale socket there, never another kind of file) and
// listens. The folder must exist; the socket is made with its final mode, so there is
// no moment in which others could connect.
std::unique_ptr<LocalSocketListener> ListenLocalSocket(const LocalSocketOptions& options,
                                                       SysStatus& error);

// Connects to the socket at `path`; ENOENT or ECONNREFUSED when no helper is there.
std::unique_ptr<LocalSocketConnection> ConnectLocalSocket(const std::string& path, SysStatus& error);

// The group's id; absent when no group has that name.
std::optional<std::uint32_t> GroupIdByName(const std::string& name);

}  // namespace korvanta
