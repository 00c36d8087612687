/*
 * Creates a tun interface through /dev/net/tun and configures it over a route netlink socket. The
 * constructor does everything in order: open, name, MTU, up, pause, addresses. Each step either
 * succeeds or throws with its own description, and the open descriptor is what keeps the interface
 * alive. The netlink socket is needed only during construction.
 */
#include "tools/xray_standin/tun_device.h"

#include <fcntl.h>
#include <linux/if_addr.h>
#include <linux/if_tun.h>
#include <netlink/addr.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace korvanta::tools {
namespace {

struct SocketFree {
  void operator()(nl_sock* socket) const { nl_socket_free(socket); }
};
struct LinkPut {
  void operator()(rtnl_link* link) const { rtnl_link_put(link); }
};
struct AddrPut {
  void operator()(rtnl_addr* addr) const { rtnl_addr_put(addr); }
};
struct NlAddrPut {
  void operator()(nl_addr* addr) const { nl_addr_put(addr); }
};
using NlSocket = std::unique_ptr<nl_sock, SocketFree>;
using NlLink = std::unique_ptr<rtnl_link, LinkPut>;
using NlRouteAddr = std::unique_ptr<rtnl_addr, AddrPut>;
using NlAddr = std::unique_ptr<nl_addr, NlAddrPut>;

[[noreturn]] void fail(const std::string& step, const std::string& reason) {
  throw std::runtime_error(step + " > " + reason);
}

// libnl reports errors as negative return codes, not through errno, hence the separate text
// lookup.
void check(int result, const std::string& step) {
  if (result < 0) fail(step, nl_geterror(result));
}

NlSocket connectRoute() {
  NlSocket socket(nl_socket_alloc());
  if (!socket) fail("netlink", "out of memory");
  check(nl_connect(socket.get(), NETLINK_ROUTE), "netlink connect");
  return socket;
}

// Applies one change (MTU, flags) to the link.
void changeLink(nl_sock* socket, int index, const std::string& step,
                const std::function<void(rtnl_link*)>& apply) {
  // libnl fills a raw pointer, which is handed to an owner only after the check has passed; from
  // there on every exit path releases it.
  rtnl_link* current = nullptr;
  check(rtnl_link_get_kernel(socket, index, nullptr, &current), step);
  const NlLink link(current);
  // The change object starts empty and carries just the attributes that apply sets, so other link
  // settings are left alone.
  const NlLink change(rtnl_link_alloc());
  if (!change) fail(step, "out of memory");
  apply(change.get());
  check(rtnl_link_change(socket, link.get(), change.get(), 0), step);
}

void addAddress(nl_sock* socket, int index, const std::string& prefix) {
  const std::string step = "add address " + prefix;
  nl_addr* parsed = nullptr;
  check(nl_addr_parse(prefix.c_str(), AF_UNSPEC, &parsed), step);
  const NlAddr local(parsed);
  const NlRouteAddr address(rtnl_addr_alloc());
  if (!address) fail(step, "out of memory");
  rtnl_addr_set_ifindex(address.get(), index);
  // The route address takes its own reference and the prefix length from the parsed one, so both
  // owners can release independently.
  check(rtnl_addr_set_local(address.get(), local.get()), step);
  // A point-to-point device has no neighbours to detect duplicates with.
  if (nl_addr_get_family(local.get()) == AF_INET6) rtnl_addr_set_flags(address.get(), IFA_F_NODAD);
  check(rtnl_addr_add(socket, address.get(), 0), step);
}

}  // namespace

TunDevice::TunDevice(const TunSettings& settings) {
  // IFNAMSIZ counts the terminating NUL. Without this check the strncpy below would silently cut a
  // long name.
  if (settings.name.size() >= IFNAMSIZ)
    fail("create tun " + settings.name, "interface name longer than " +
                                            std::to_string(IFNAMSIZ - 1) + " characters");
  fd_ = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) fail("open /dev/net/tun", std::strerror(errno));
  // The destructor does not run when a constructor throws, so the descriptor has to be closed in
  // the handler, which also removes a half-configured interface.
  try {
    ifreq request{};
    // IFF_NO_PI drops the extra header in front of each packet, so reads and writes carry bare IP
    // packets.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, settings.name.c_str(), IFNAMSIZ - 1);
    if (::ioctl(fd_, TUNSETIFF, &request) != 0)
      fail("create tun " + settings.name, std::strerror(errno));
    // The kernel writes back the name it actually assigned: a pattern such as "tun%d" may come
    // back as "tun0". Later steps must use this one.
    name_ = request.ifr_name;
    const int index = static_cast<int>(::if_nametoindex(name_.c_str()));
    // Interface indexes start at 1, so 0 means the lookup failed.
    if (index == 0) fail("find tun " + name_, std::strerror(errno));

    const NlSocket socket = connectRoute();
    changeLink(socket.get(), index, "set MTU " + std::to_string(settings.mtu) + " on " + name_,
               [&](rtnl_link* change) { rtnl_link_set_mtu(change, settings.mtu); });
    changeLink(socket.get(), index, "bring up " + name_,
               [](rtnl_link* change) { rtnl_link_set_flags(change, IFF_UP); });
    // During this pause the interface is already up but has none of the gateway addresses yet.
    std::this_thread::sleep_for(settings.addressDelay);
    for (const std::string& prefix : settings.gateway) addAddress(socket.get(), index, prefix);
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

TunDevice::~TunDevice() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace korvanta::tools
