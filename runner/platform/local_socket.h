#pragma once

// The socket between the user's processes (window, CLI) and the privileged helper: a
// Unix stream socket at a path on Linux. The helper listens and learns who each caller
// is from the kernel, not from anything the caller says; clients connect by path.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/message_stream.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

// Who is at the other end of an accepted connection, as the kernel saw it connect.
struct PeerIdentity {
  std::int64_t pid = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::vector<std::uint32_t> groups;  // the process's supplementary groups
};

// True when the peer runs as root, or in group `gid` (as its group or a supplementary
// one, as the process had them when it connected).
bool PeerInGroup(const PeerIdentity& peer, std::uint32_t gid);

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
