/*
 * Looks up a host's IPv4 and IPv6 addresses by driving c-ares by hand inside one blocking call.
 * resolve starts the query on a channel of its own, drive polls the channel's sockets and hands
 * events back to c-ares, and onAddresses collects the answer in a Lookup on resolve's stack. All
 * of this, the callback included, runs on the calling thread, so the Lookup needs no lock. A
 * lookup that fails or runs out of time gives an empty list, with no reason attached.
 */
#include "runner/platform/linux/name_resolver.h"

#include <ares.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>

namespace korvanta {

namespace {

using Clock = std::chrono::steady_clock;

// Concurrent first calls wait for a single initialisation. Its outcome is kept for the life of the
// process, so a failure is not tried again.
bool initialiseLibrary() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS; });
  return ready;
}

// `done` means the callback has run, whatever the outcome; a failure shows only as an empty list.
struct Lookup {
  bool done = false;
  std::vector<IpAddress> addresses;
};

// Keeps the order of the answer; of two equal addresses the first stays.
void addUnique(std::vector<IpAddress>& list, const IpAddress& address) {
  if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
}

// Can run inside ares_getaddrinfo, ares_process_fd or ares_destroy. The result belongs to this
// callback, so each way out has to free it.
void onAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
  auto& lookup = *static_cast<Lookup*>(arg);
  lookup.done = true;
  if (status != ARES_SUCCESS || result == nullptr) {
    if (result != nullptr) ares_freeaddrinfo(result);
    return;
  }
  for (const ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
    if (node->ai_addr == nullptr) continue;
    IpAddress address;
    // The length is checked before the cast, so a short address is not read past its end.
    if (node->ai_family == AF_INET && node->ai_addrlen >= sizeof(sockaddr_in)) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(node->ai_addr);
      address.family = IpFamily::V4;
      std::memcpy(address.bytes.data(), &v4->sin_addr, 4);
    } else if (node->ai_family == AF_INET6 && node->ai_addrlen >= sizeof(sockaddr_in6)) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(node->ai_addr);
      address.family = IpFamily::V6;
      std::memcpy(address.bytes.data(), &v6->sin6_addr, 16);
    } else {
      continue;
    }
    addUnique(lookup.addresses, address);
  }
  ares_freeaddrinfo(result);
}

class Channel {
 public:
  // For 3000 ms the first try gets 1000 ms; 150 ms would give 50, raised to 100, and 60000 ms
  // would give 20000, cut to 2000.
  Channel(const std::filesystem::path& resolvConf, std::uint32_t timeoutMs) {
    ares_options options{};
    std::string confPath = resolvConf.string();
    char lookups[] = "b";  // name servers only
    options.resolvconf_path = confPath.data();
    options.lookups = lookups;
    // Each try gets a share of the whole; c-ares doubles it per round, and the caller's
    // deadline ends the lookup in any case.
    options.timeout = static_cast<int>(std::clamp<std::uint32_t>(timeoutMs / 3, 100, 2000));
    options.tries = 3;
    // c-ares looks only at the options named in this mask, so a new option needs its bit here too.
    const int mask = ARES_OPT_RESOLVCONF | ARES_OPT_LOOKUPS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
    ok_ = ares_init_options(&channel_, &options, mask) == ARES_SUCCESS;
  }
  ~Channel() {
    if (ok_) ares_destroy(channel_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool ok() const { return ok_; }
  ares_channel get() const { return channel_; }

 private:
  ares_channel channel_ = nullptr;
  bool ok_ = false;
};

// Runs the channel's sockets until `lookup` is done or the deadline passes.
void drive(ares_channel channel, const Lookup& lookup, Clock::time_point deadline) {
  while (!lookup.done) {
    // Rounded up, so that a last 0.4 ms still counts as 1 ms of waiting.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;

    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    // Asked again each round because c-ares opens and closes sockets as it retries or changes
    // server. The used slots come first, so the loop below stops at the first idle one.
    const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> watched;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      const bool readable = ARES_GETSOCK_READABLE(bits, i);
      const bool writable = ARES_GETSOCK_WRITABLE(bits, i);
      if (!readable && !writable) break;
      watched.push_back({sockets[i], static_cast<short>((readable ? POLLIN : 0) |
                                                        (writable ? POLLOUT : 0)),
                         0});
    }

    timeval cap{};
    cap.tv_sec = static_cast<time_t>(left.count() / 1000);
    cap.tv_usec = static_cast<suseconds_t>((left.count() % 1000) * 1000);
    timeval next{};
    // Gives the earlier of the cap and the next retry. The result points at `cap` or `next`, so
    // both must outlive its use.
    const timeval* wait = ares_timeout(channel, &cap, &next);
    // Rounded up: 1500 microseconds become 2 ms. Rounding down would make poll return just before
    // a retry is due and spin until then.
    const long long waitMs = static_cast<long long>(wait->tv_sec) * 1000 + (wait->tv_usec + 999) / 1000;
    const int ready = ::poll(watched.data(), watched.size(),
                             static_cast<int>(std::clamp<long long>(waitMs, 0, INT_MAX)));
    if (ready <= 0) {
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // time-outs and retries
      continue;
    }
    for (const pollfd& entry : watched) {
      if (entry.revents == 0) continue;
      // Errors and hang-ups are passed on as readable, so that c-ares meets the failure in its own
      // read and drops the socket; ignored, they would wake poll again at once.
      const bool in = (entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      const bool out = (entry.revents & POLLOUT) != 0;
      ares_process_fd(channel, in ? entry.fd : ARES_SOCKET_BAD, out ? entry.fd : ARES_SOCKET_BAD);
    }
  }
}

}  // namespace

CaresNameResolver::CaresNameResolver(std::filesystem::path resolvConfPath)
    : resolvConfPath_(std::move(resolvConfPath)) {}

std::vector<IpAddress> CaresNameResolver::resolve(const std::string& host,
                                                  std::uint32_t timeoutMs) {
  if (host.empty() || timeoutMs == 0 || !initialiseLibrary()) return {};
  // Taken before the channel is built, so reading the configuration counts towards the limit.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

  Lookup lookup;
  {
    // A fresh channel per call: it reads resolv.conf now, and nothing is cached.
    Channel channel(resolvConfPath_, timeoutMs);
    if (!channel.ok()) return {};
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;   // A and AAAA
    hints.ai_flags = ARES_AI_NOSORT;  // sorting would connect() probe sockets
    // May finish before it returns, for instance when `host` is a numeric address; drive then has
    // nothing to wait for.
    ares_getaddrinfo(channel.get(), host.c_str(), nullptr, &hints, onAddresses, &lookup);
    drive(channel.get(), lookup, deadline);
    // Destroying the channel ends a lookup still running; its callback finds `lookup` alive.
  }
  return lookup.addresses;
}

}  // namespace korvanta
