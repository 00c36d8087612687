#pragma once
// A network namespace of the test's own, made with iproute2 and removed afterwards, so
// that tests can create devices, addresses, routes and DNS settings without touching the
// machine's. Layout:
//
//   <name>        uplink0 10.200.0.2/24, default route via 10.200.0.1 metric 100, lo up
//   <name>-peer   uplink0-peer 10.200.0.1/24 (the "other side" of the physical link)
//
// ScopedNamespaceEntry moves the calling thread into the namespace: sockets it opens,
// and threads and child processes it starts afterwards, live there.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/integration/support/child_process.h"

namespace korvanta::test {

struct ShellResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

class NetworkNamespace {
 public:
  // Root, iproute2 and namespace support present.
  static bool available() {
    static const bool ok = [] {
      if (::geteuid() != 0) return false;
      if (!test_support::findOnPath("ip")) return false;
      const std::string probe = "kvt-probe-" + std::to_string(::getpid());
      if (!runShell("ip netns add " + probe).exitCode) {
        runShell("ip netns del " + probe);
        return true;
      }
      return false;
    }();
    return ok;
  }

  static ShellResult runShell(const std::string& command) {
    const auto result = test_support::runCommand({"/bin/sh", "-c", command + " 2>&1"},
                                                 std::chrono::seconds(30));
    ShellResult out;
    out.output = result.out + result.err;
    out.exitCode = result.succeeded() ? 0 : (WIFEXITED(result.waitStatus)
                                                  ? WEXITSTATUS(result.waitStatus)
                                                  : 128);
    return out;
  }

  NetworkNamespace() : name_(uniqueName()) {
    const std::string peer = name_ + "-peer";
    const std::vector<std::string> steps = {
        "ip netns add " + name_,
        "ip netns add " + peer,
        "ip -n " + name_ + " link set lo up",
        "ip -n " + peer + " link set lo up",
        "ip -n " + name_ + " link add uplink0 type veth peer name uplink0-peer netns " + peer,
        // Without duplicate address detection the link-local addresses settle as soon
        // as the carrier is up, rather than a second or more later.
        // (A kernel without IPv6 has no such setting and nothing to wait for.)
        "ip netns exec " + name_ + " sh -c '" + noDadCommand("uplink0") + "'",
        "ip netns exec " + peer + " sh -c '" + noDadCommand("uplink0-peer") + "'",
        "ip -n " + name_ + " addr add 10.200.0.2/24 dev uplink0",
        "ip -n " + peer + " addr add 10.200.0.1/24 dev uplink0-peer",
        "ip -n " + name_ + " link set uplink0 up",
        "ip -n " + peer + " link set uplink0-peer up",
        "ip -n " + name_ + " route add default via 10.200.0.1 dev uplink0 metric 100",
    };
    // Dual-stack, as most uplinks are: IPv6 must not find its way around a tunnel.
    // (A kernel without IPv6 keeps the uplink IPv4 only.)
    const std::vector<std::string> ipv6Steps = {
        "ip -n " + name_ + " -6 addr add " + kUplinkIpv6 + "/64 dev uplink0 nodad",
        "ip -n " + peer + " -6 addr add " + kPeerIpv6 + "/64 dev uplink0-peer nodad",
        "ip -n " + name_ + " -6 route add default via " + kPeerIpv6 + " dev uplink0 metric 100",
    };
    for (const auto& step : steps) {
      const auto result = runShell(step);
      if (result.exitCode != 0) {
        removeAll();
        throw std::runtime_error("namespace set-up failed at '" + step + "': " + result.output);
      }
    }
    waitUntilLinksSettle();
    if (runShell("ip netns exec " + name_ + " test -e /proc/sys/net/ipv6/conf/uplink0").exitCode != 0) return;
    for (const auto& step : ipv6Steps) {
      const auto result = runShell(step);
      if (result.exitCode != 0) {
        removeAll();
        throw std::runtime_error("namespace set-up failed at '" + step + "': " + result.output);
      }
    }
  }

  ~NetworkNamespace() { removeAll(); }
  NetworkNamespace(const NetworkNamespace&) = delete;
  NetworkNamespace& operator=(const NetworkNamespace&) = delete;

  // The uplink's IPv6 addresses (on a kernel with IPv6).
  static constexpr const char* kUplinkIpv6 = "2001:db8:200::2";
  static constexpr const char* kPeerIpv6 = "2001:db8:200::1";

  const std::string& name() const { return name_; }
  std::string peerName() const { return name_ + "-peer"; }

  // Runs a shell command inside the namespace.
  ShellResult run(const std::string& command) const {
    return runShell("ip netns exec " + name_ + " /bin/sh -c '" + command + "'");
  }
  ShellResult runInPeer(const std::string& command) const {
    return runShell("ip netns exec " + peerName() + " /bin/sh -c '" + command + "'");
  }

 private:
  static std::string uniqueName() {
    static std::atomic<int> counter{0};
    return "kvt" + std::to_string(::getpid()) + "n" + std::to_string(counter++);
  }

  static std::string noDadCommand(const std::string& device) {
    const std::string setting = "/proc/sys/net/ipv6/conf/" + device + "/accept_dad";
    return "[ ! -e " + setting + " ] || echo 0 > " + setting;
  }

  // The kernel brings the veth carrier up and adds the link-local addresses and their
  // local routes shortly after "link set up", not during it. Tests compare the
  // namespace's network before and after a connection, so they must start from the
  // settled state.
  void waitUntilLinksSettle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    const auto settled = [](const std::string& ns, const std::string& device) {
      const auto link = runShell("ip -n " + ns + " link show dev " + device);
      if (link.output.find("state UP") == std::string::npos) return false;
      const auto noIpv6 =
          runShell("ip netns exec " + ns + " cat /proc/sys/net/ipv6/conf/" + device +
                   "/disable_ipv6 2>/dev/null || echo 1");
      if (noIpv6.output.rfind("1", 0) == 0) return true;
      const auto local = runShell("ip -n " + ns + " -6 route show table local dev " + device);
      return local.output.find("local fe80::") != std::string::npos;
    };
    while (!settled(name_, "uplink0") || !settled(peerName(), "uplink0-peer")) {
      if (std::chrono::steady_clock::now() > deadline) {
        removeAll();
        throw std::runtime_error("namespace " + name_ + ": uplink0 did not settle in 15 s");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void removeAll() {
    runShell("ip netns del " + name_);
    runShell("ip netns del " + name_ + "-peer");
  }

  std::string name_;
};

class ScopedNamespaceEntry {
 public:
  explicit ScopedNamespaceEntry(const NetworkNamespace& ns) : ScopedNamespaceEntry(ns.name()) {}
  // Any namespace named under /run/netns, e.g. the peer side.
  explicit ScopedNamespaceEntry(const std::string& name) {
    original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0) throw std::system_error(errno, std::generic_category(), "open own netns");
    const std::string path = "/run/netns/" + name;
    const int target = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (target < 0) {
      ::close(original_);
      throw std::system_error(errno, std::generic_category(), "open " + path);
    }
    const int rc = ::setns(target, CLONE_NEWNET);
    const int error = errno;
    ::close(target);
    if (rc != 0) {
      ::close(original_);
      throw std::system_error(error, std::generic_category(), "setns " + path);
    }
  }
  ~ScopedNamespaceEntry() {
    ::setns(original_, CLONE_NEWNET);
    ::close(original_);
  }
  ScopedNamespaceEntry(const ScopedNamespaceEntry&) = delete;
  ScopedNamespaceEntry& operator=(const ScopedNamespaceEntry&) = delete;

 private:
  int original_ = -1;
};

}  // namespace korvanta::test
