/*
 * Serves and dials Unix-domain stream sockets and works out whether the process at the other end
 * is to be admitted. ListenLocalSocket binds a socket file and its listener hands out one
 * connection per accept; ConnectLocalSocket gives the same connection type on the client side.
 * Accepting does not admit: the caller still has to ask the connection for its peer and pass that
 * identity with a policy to CheckCaller. Descriptors close with the object that owns them, while
 * shutdown only ends the traffic, which wakes a thread blocked in accept or read.
 */
#include "runner/platform/local_socket.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "runner/platform/linux/unique_fd.h"

namespace korvanta {

namespace {

// sun_path has 108 bytes on Linux and the closing zero, left by the memset, must fit, so 107
// characters is the longest path accepted. An empty path is refused because a leading zero byte
// would mean an abstract name instead of a file.
bool fillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

class UnixConnection final : public LocalSocketConnection {
 public:
  explicit UnixConnection(UniqueFd fd) : fd_(std::move(fd)) {}

  // Returns with the first bytes that arrive, often fewer than `size`. End of stream and a receive
  // error both give 0.
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    ssize_t got;
    do {
      got = ::recv(fd_.get(), buffer, size, 0);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

  bool write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      // With MSG_NOSIGNAL a vanished peer gives EPIPE, and so false, instead of a SIGPIPE that
      // would end the process.
      const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      // The kernel may take only a part: of 10 bytes with 4 sent, the next round sends the last 6.
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // The descriptor stays open, so its number cannot be reused under a thread that is still inside
  // read or write.
  void shutdown() override { ::shutdown(fd_.get(), SHUT_RDWR); }

  // The kernel recorded these credentials when the connection was made; the peer does not supply
  // them itself.
  std::optional<PeerIdentity> peer() const override {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd_.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
      return std::nullopt;
    PeerIdentity identity{credentials.pid, credentials.uid, credentials.gid, {}};
    // The groups the process has, which is what counts (not the group file's idea of
    // its user, which a fresh "usermod -aG" changes before any login does).
    std::vector<gid_t> groups(64);
    // Counted in bytes: 64 groups of 4 bytes make 256. A peer with 100 groups gives ERANGE and a
    // size of 400, so the list grows to 100 entries and is fetched again.
    socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    int rc = ::getsockopt(fd_.get(), SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size);
    if (rc != 0 && errno == ERANGE) {  // `size` now says how much room they need
      groups.resize(size / sizeof(gid_t));
      rc = ::getsockopt(fd_.get(), SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size);
    }
    // A peer whose groups cannot be read has no identity at all, rather than one with groups
    // missing.
    if (rc != 0) return std::nullopt;
    // Cuts the list to what was filled in: 12 bytes leave 3 entries. The unused zeros would
    // otherwise count as membership of group 0.
    groups.resize(size / sizeof(gid_t));
    identity.groups.assign(groups.begin(), groups.end());
    return identity;
  }

 private:
  UniqueFd fd_;
};

class UnixListener final : public LocalSocketListener {
 public:
  UnixListener(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  // The listener owns the name as well as the descriptor, so the socket file disappears with it.
  ~UnixListener() override { ::unlink(path_.c_str()); }

  // Blocks until a client connects. `error` is written only on a failure, so the caller must pass
  // in a success status to tell a shutdown from a failure when null comes back.
  std::unique_ptr<LocalSocketConnection> accept(SysStatus& error) override {
    while (true) {
      const int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) return std::make_unique<UnixConnection>(UniqueFd(fd));
      // ECONNABORTED concerns one client that left before it was accepted; the listener itself is
      // still good.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // After shutdown() the kernel answers EINVAL: that is the end, not a failure.
      if (errno != EINVAL) error = SysStatus::fromErrno(errno);
      return nullptr;
    }
  }

  void shutdown() override { ::shutdown(fd_.get(), SHUT_RDWR); }

 private:
  UniqueFd fd_;
  std::string path_;
};

}  // namespace

std::unique_ptr<LocalSocketListener> ListenLocalSocket(const LocalSocketOptions& options,
                                                       SysStatus& error) {
  sockaddr_un address{};
  if (!fillAddress(options.path, address)) {
    error = SysStatus::fromErrno(ENAMETOOLONG);
    return nullptr;
  }
  // A socket left by an earlier run is replaced; any other file is not ours to remove.
  struct stat existing {};
  // lstat does not follow links, so a symbolic link at this path is refused with EEXIST even when
  // it leads to a socket.
  if (::lstat(options.path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      error = SysStatus::fromErrno(EEXIST);
      return nullptr;
    }
    ::unlink(options.path.c_str());
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error = SysStatus::fromErrno(errno);
    return nullptr;
  }
  // The socket file is born without any access for others; its group and mode are set
  // before anyone is listened to.
  const mode_t previous = ::umask(0177);
  // The mask leaves 0777 & ~0177 = 0600 for the new file. It applies to the whole process, hence
  // the restore right after bind, whatever the result.
  const int bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int bindErrno = errno;
  ::umask(previous);
  if (bound != 0) {
    error = SysStatus::fromErrno(bindErrno);
    return nullptr;
  }
  const bool shared = options.group.has_value();
  // The order matters: chown first, so that group access is opened only to the intended group, and
  // listen last, so that connects are refused until both are set. A uid of -1 keeps the owner.
  if ((shared && ::chown(options.path.c_str(), static_cast<uid_t>(-1), *options.group) != 0) ||
      ::chmod(options.path.c_str(), shared ? 0660 : 0600) != 0 || ::listen(fd.get(), 16) != 0) {
    error = SysStatus::fromErrno(errno);
    ::unlink(options.path.c_str());
    return nullptr;
  }
  return std::make_unique<UnixListener>(std::move(fd), options.path);
}

std::unique_ptr<LocalSocketConnection> ConnectLocalSocket(const std::string& path, SysStatus& error) {
  sockaddr_un address{};
  if (!fillAddress(path, address)) {
    error = SysStatus::fromErrno(ENAMETOOLONG);
    return nullptr;
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // An invalid descriptor skips connect, so errno still holds the reason socket() failed.
  if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = SysStatus::fromErrno(errno);
    return nullptr;
  }
  return std::make_unique<UnixConnection>(std::move(fd));
}

// The strings of `entry` point into `buffer`, so only the number leaves this function. An unknown
// group and a failed lookup both give nullopt.
std::optional<std::uint32_t> GroupIdByName(const std::string& name) {
  std::vector<char> buffer(16 * 1024);
  group entry{};
  group* found = nullptr;
  if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::nullopt;
  return found->gr_gid;
}

// Root passes for every group. The primary gid needs its own test because the supplementary list
// need not contain it.
bool PeerInGroup(const PeerIdentity& peer, std::uint32_t gid) {
  return peer.uid == 0 || peer.gid == gid ||
         std::find(peer.groups.begin(), peer.groups.end(), gid) != peer.groups.end();
}

// Without a group id in the policy only uid 0 is admitted. `who` is filled in either way, `reason`
// and `refusal` only for a caller turned away.
CallerVerdict CheckCaller(const PeerIdentity& peer, const CallerPolicy& policy) {
  CallerVerdict verdict;
  verdict.who = "uid " + std::to_string(peer.uid) + " pid " + std::to_string(peer.pid);
  verdict.admitted = policy.groupId ? PeerInGroup(peer, *policy.groupId) : peer.uid == 0;
  if (!verdict.admitted) {
    verdict.reason = "not in group " + policy.groupName;
    verdict.refusal = "permission denied: user " + std::to_string(peer.uid) + " is not in group " +
                      policy.groupName;
  }
  return verdict;
}

}  // namespace korvanta
