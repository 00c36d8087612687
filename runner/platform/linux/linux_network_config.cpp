/*
 * Lists and changes links, addresses, routes and DNS, mostly through libnl. A listing copies
 * kernel tables into plain structs; a change validates its input, builds one request and sends it,
 * and errors come back as a SysStatus. Interface metrics live only in a map here: changeRoute adds
 * them to a route's own metric, so a metric has to be set before the routes it should affect. A
 * default route that collides with one already there can become two half routes, which listing and
 * deletion treat as one default route again. DNS calls go to LinkDns.
 */
#include "runner/platform/linux/linux_network_config.h"

#include <linux/if.h>
#include <linux/rtnetlink.h>
#include <netlink/addr.h>
#include <netlink/cache.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

#include "runner/platform/linux/netlink_socket.h"

namespace korvanta {
namespace {

// Deleter for libnl objects. The release function is a template argument, so the deleter holds no
// state; caches are freed, while the reference-counted objects have one reference dropped.
template <typename T, void (*Release)(T*)>
struct Releaser {
  void operator()(T* object) const {
    if (object != nullptr) Release(object);
  }
};
using CachePtr = std::unique_ptr<nl_cache, Releaser<nl_cache, nl_cache_free>>;
using NlAddrPtr = std::unique_ptr<nl_addr, Releaser<nl_addr, nl_addr_put>>;
using AddrPtr = std::unique_ptr<rtnl_addr, Releaser<rtnl_addr, rtnl_addr_put>>;
using RoutePtr = std::unique_ptr<rtnl_route, Releaser<rtnl_route, rtnl_route_put>>;
using LinkPtr = std::unique_ptr<rtnl_link, Releaser<rtnl_link, rtnl_link_put>>;

int addressFamily(IpFamily family) { return family == IpFamily::V4 ? AF_INET : AF_INET6; }

int maxPrefix(IpFamily family) { return family == IpFamily::V4 ? 32 : 128; }

// Null when libnl cannot allocate; callers turn that into ENOMEM. The prefix length is not checked
// here, so it has to be validated before the call.
NlAddrPtr toNlAddr(const IpAddress& address, int prefixLength) {
  NlAddrPtr result(nl_addr_build(addressFamily(address.family), address.bytes.data(), address.size()));
  if (result) nl_addr_set_prefixlen(result.get(), prefixLength);
  return result;
}

// Gives nullopt for a null address and for any family other than IPv4 and IPv6, which lets callers
// treat "no gateway" and "not an IP address" alike.
std::optional<IpAddress> fromNlAddr(nl_addr* address) {
  if (address == nullptr) return std::nullopt;
  IpAddress result;
  switch (nl_addr_get_family(address)) {
    case AF_INET: result.family = IpFamily::V4; break;
    case AF_INET6: result.family = IpFamily::V6; break;
    default: return std::nullopt;
  }
  // A default route's destination has no bytes at all: it stays all zeros.
  const std::size_t length = std::min<std::size_t>(nl_addr_get_len(address), result.size());
  if (length > 0) std::memcpy(result.bytes.data(), nl_addr_get_binary_addr(address), length);
  return result;
}

SysStatus invalid(const std::string& text) { return SysStatus::failure(EINVAL, text); }

// The routing protocol number of the unreachable routes this layer adds (outside the
// kernel's and the routing daemons' own numbers), which tells them from anyone else's.
constexpr std::uint8_t kUnreachableRouteProtocol = 0xb4;

// Up as the kernel reports it; tun and dummy devices have no carrier state and report
// "unknown" while up and running.
bool linkIsUp(rtnl_link* link) {
  // A tun device in state "unknown" with IFF_UP and IFF_RUNNING set counts as up; with IFF_UP
  // alone it does not.
  const std::uint8_t state = rtnl_link_get_operstate(link);
  const unsigned flags = rtnl_link_get_flags(link);
  const unsigned upAndRunning = IFF_UP | IFF_RUNNING;
  return state == IF_OPER_UP || (state == IF_OPER_UNKNOWN && (flags & upAndRunning) == upAndRunning);
}

std::string linkDescription(rtnl_link* link) {
  // The alias wins when it is not empty, then the link kind such as "tun"; a link with neither
  // gets an empty description.
  if (const char* alias = rtnl_link_get_ifalias(link); alias != nullptr && *alias != '\0') return alias;
  if (const char* kind = rtnl_link_get_type(link); kind != nullptr) return kind;
  return {};
}

// True for a link backed by a device in sysfs. The error_code overload keeps a failed lookup from
// throwing; it then counts as no device.
bool linkHasDevice(const std::string& name) {
  std::error_code error;
  return !name.empty() && std::filesystem::exists("/sys/class/net/" + name + "/device", error);
}

// Object must be the type the cache really holds, since the cast is unchecked. The pointers given
// to visit belong to the cache and are valid only while it lives.
template <typename Object, typename Visit>
void forEach(nl_cache* cache, Visit visit) {
  for (nl_object* object = nl_cache_get_first(cache); object != nullptr; object = nl_cache_get_next(object)) {
    visit(reinterpret_cast<Object*>(object));
  }
}

// Each call opens its own netlink socket, so the state shared between calls is the metric map and
// what LinkDns remembers.
class LinuxNetworkConfig final : public NetworkConfig {
 public:
  LinuxNetworkConfig(const SystemServiceSettings& settings, ResolvedProbe resolvedRunning)
      : dns_(settings, std::move(resolvedRunning)) {}

  LinkList listLinks() override {
    LinkList result;
    NetlinkSocket socket;
    CachePtr links;
    CachePtr addresses;
    // Each step runs only when the one before it succeeded, so the first error is the one
    // reported, and the list is then empty.
    result.status = socket.openStatus();
    if (result.status.ok()) {
      nl_cache* raw = nullptr;
      result.status = socket.statusOf(rtnl_link_alloc_cache(socket.get(), AF_UNSPEC, &raw));
      links.reset(raw);
    }
    if (result.status.ok()) {
      nl_cache* raw = nullptr;
      result.status = socket.statusOf(rtnl_addr_alloc_cache(socket.get(), &raw));
      addresses.reset(raw);
    }
    if (!result.status.ok()) return result;

    // Maps a link index to its place in result.links. Places are kept rather than pointers because
    // push_back may move the entries while the list grows.
    std::map<std::uint32_t, std::size_t> position;
    forEach<rtnl_link>(links.get(), [&](rtnl_link* link) {
      NetLink entry;
      entry.index = static_cast<std::uint32_t>(rtnl_link_get_ifindex(link));
      const char* name = rtnl_link_get_name(link);
      entry.name = name != nullptr ? name : "";
      entry.description = linkDescription(link);
      entry.up = linkIsUp(link);
      entry.hasDevice = linkHasDevice(entry.name);
      position[entry.index] = result.links.size();
      result.links.push_back(std::move(entry));
    });
    forEach<rtnl_addr>(addresses.get(), [&](rtnl_addr* address) {
      const auto found = position.find(static_cast<std::uint32_t>(rtnl_addr_get_ifindex(address)));
      const auto local = fromNlAddr(rtnl_addr_get_local(address));
      // The links and the addresses are two separate dumps, so an address may belong to a link
      // that appeared in between; it is skipped.
      if (found == position.end() || !local) return;
      result.links[found->second].addresses.push_back({*local, rtnl_addr_get_prefixlen(address)});
    });
    return result;
  }

  RouteList listRoutes(IpFamily family) override {
    RouteList result;
    NetlinkSocket socket;
    CachePtr routes;
    result.status = socket.openStatus();
    if (result.status.ok()) {
      nl_cache* raw = nullptr;
      result.status = socket.statusOf(rtnl_route_alloc_cache(socket.get(), addressFamily(family), 0, &raw));
      routes.reset(raw);
    }
    if (!result.status.ok()) return result;

    forEach<rtnl_route>(routes.get(), [&](rtnl_route* route) {
      // The dump can hold other tables and types. Local, broadcast and unreachable routes are left
      // out here, and so are the unreachable routes added by this class.
      if (rtnl_route_get_table(route) != RT_TABLE_MAIN || rtnl_route_get_type(route) != RTN_UNICAST ||
          rtnl_route_get_family(route) != addressFamily(family)) {
        return;
      }
      nl_addr* destination = rtnl_route_get_dst(route);
      Route entry;
      entry.family = family;
      // A default route may come without a usable destination address. It then becomes all zeros
      // of the requested family with prefix length 0.
      entry.destination = fromNlAddr(destination).value_or(IpAddress{family, {}});
      entry.destination.family = family;
      entry.prefixLength = destination != nullptr ? static_cast<int>(nl_addr_get_prefixlen(destination)) : 0;
      entry.metric = rtnl_route_get_priority(route);
      // A multipath route is listed once per next hop.
      const int hops = rtnl_route_get_nnexthops(route);
      for (int i = 0; i < hops; ++i) {
        rtnl_nexthop* hop = rtnl_route_nexthop_n(route, i);
        Route listed = entry;
        listed.interfaceIndex = static_cast<std::uint32_t>(rtnl_route_nh_get_ifindex(hop));
        listed.gateway = fromNlAddr(rtnl_route_nh_get_gateway(hop));
        // changeRoute refuses a route whose gateway is of another family, so a listed Route does
        // not carry one.
        if (listed.gateway && listed.gateway->family != family) listed.gateway.reset();
        result.routes.push_back(std::move(listed));
      }
    });
    addDefaultsMadeOfHalves(result.routes);
    return result;
  }

  // A recorded metric wins. Otherwise the lowest priority among the link's default routes of both
  // families is taken: 600 for IPv4 and 1024 for IPv6 give 600. Without a default route there is
  // no value.
  std::optional<std::uint32_t> interfaceMetric(std::uint32_t index) override {
    if (auto recorded = recordedMetric(index)) return recorded;
    std::optional<std::uint32_t> lowest;
    for (const IpFamily family : {IpFamily::V4, IpFamily::V6}) {
      const RouteList routes = listRoutes(family);
      for (const Route& route : routes.routes) {
        if (route.isDefault() && route.interfaceIndex == index && (!lowest || route.metric < *lowest)) {
          lowest = route.metric;
        }
      }
    }
    return lowest;
  }

  // Only records the number, once the kernel has confirmed that the link exists. Routes already
  // installed keep their priority; those added later through changeRoute get the metric on top of
  // their own.
  SysStatus setInterfaceMetric(std::uint32_t index, std::uint32_t metric) override {
    SysStatus status = checkLinkExists(index);
    if (!status.ok()) return status;
    std::lock_guard lock(mutex_);
    metrics_[index] = metric;
    return status;
  }

  // Forgets the recorded number and succeeds even when there was none. Routes added while it was
  // set stay at their old priority.
  SysStatus resetInterfaceMetric(std::uint32_t index) override {
    std::lock_guard lock(mutex_);
    metrics_.erase(index);
    return SysStatus::success();
  }

  SysStatus addAddress(std::uint32_t index, const LinkAddress& address) override {
    return changeAddress(index, address, /*add=*/true);
  }

  SysStatus deleteAddress(std::uint32_t index, const LinkAddress& address) override {
    return changeAddress(index, address, /*add=*/false);
  }

  // The kernel keeps one default route per priority: a default route of the same
  // priority on another link answers EEXIST although ours does not exist. Then the two
  // half-default routes (0.0.0.0/1 and 128.0.0.0/1, or ::/1 and 8000::/1) go through
  // this link instead; being more specific they win without touching the other link's
  // route. listRoutes reports such a pair as the link's default route, and deleting that
  // default route deletes the pair.
  SysStatus addRoute(const Route& route) override {
    SysStatus status = changeRoute(route, /*add=*/true);
    // Success and every error but EEXIST go straight back. An unreachable default is excluded too,
    // as half routes through a link would not stand in for it.
    if (status.code != EEXIST || !route.isDefault() || route.unreachable) return status;
    const RouteList existing = listRoutes(route.family);
    // Ours is there already. The same route at another priority is not: a weaker one on
    // this link would leave the other link's route in charge.
    for (const Route& listed : existing.routes)
      if (sameRoute(listed, route) && listed.metric == route.metric) return status;
    // The halves keep the gateway, link and metric of the route and differ from it only in
    // destination and prefix length.
    const auto halves = halfDefaults(route);
    for (std::size_t i = 0; i < halves.size(); ++i) {
      const SysStatus added = changeRoute(halves[i], /*add=*/true);
      if (!added.ok() && added.code != EEXIST) {
        // When the second half fails, the first is deleted again, so that the link is not left
        // carrying just half of the address space.
        for (std::size_t j = 0; j < i; ++j) changeRoute(halves[j], /*add=*/false);
        return added;
      }
    }
    return SysStatus::success();
  }

  SysStatus deleteRoute(const Route& route) override {
    const SysStatus status = changeRoute(route, /*add=*/false);
    // ESRCH says that no such route exists, which for a default route may mean that addRoute
    // installed the two halves instead.
    if (status.code != ESRCH || !route.isDefault() || route.unreachable) return status;
    bool deletedHalf = false;
    // The deletion stands before the || so that it runs for both halves. The other way round,
    // success with the first would short-circuit and leave the second in place. One deleted half
    // is enough to report success.
    for (const Route& half : halfDefaults(route))
      deletedHalf = changeRoute(half, /*add=*/false).ok() || deletedHalf;
    return deletedHalf ? SysStatus::success() : status;
  }

  SysStatus setLinkDns(std::uint32_t index, const std::vector<std::string>& servers) override {
    return dns_.set(index, servers);
  }

  SysStatus revertLinkDns(std::uint32_t index) override { return dns_.revert(index); }

  SysStatus restoreLeftoverDns() override { return dns_.restoreLeftover(); }

 private:
  // Takes mutex_ itself, and a std::mutex cannot be locked twice by one thread, so it must not be
  // called with the lock held.
  std::optional<std::uint32_t> recordedMetric(std::uint32_t index) {
    std::lock_guard lock(mutex_);
    const auto found = metrics_.find(index);
    if (found == metrics_.end()) return std::nullopt;
    return found->second;
  }

  // Leaves out the metric, which callers compare themselves.
  static bool sameRoute(const Route& a, const Route& b) {
    return a.family == b.family && a.prefixLength == b.prefixLength &&
           a.destination == b.destination && a.gateway == b.gateway &&
           a.interfaceIndex == b.interfaceIndex;
  }

  // The two routes that together cover what `route` (a default route) covers.
  static std::array<Route, 2> halfDefaults(const Route& route) {
    std::array<Route, 2> halves{route, route};
    for (auto& half : halves) {
      half.prefixLength = 1;
      half.destination = IpAddress{route.family, {}};
    }
    halves[1].destination.bytes[0] = 0x80;
    return halves;
  }

  // A link holding both half-default routes (same gateway and priority) has a default
  // route; it is listed once more as one.
  static void addDefaultsMadeOfHalves(std::vector<Route>& routes) {
    // Collected apart and appended at the end, because inserting into routes during the loops
    // would invalidate their iterators. The halves themselves stay in the list.
    std::vector<Route> defaults;
    for (const Route& low : routes) {
      // Starts from the lower half only, so a pair is not found a second time from its upper half.
      if (low.prefixLength != 1 || low.destination.bytes[0] != 0) continue;
      Route whole = low;
      whole.prefixLength = 0;
      const auto high = halfDefaults(whole)[1];
      for (const Route& other : routes)
        if (sameRoute(other, high) && other.metric == low.metric) defaults.push_back(whole);
    }
    routes.insert(routes.end(), defaults.begin(), defaults.end());
  }

  // Index 0 names no link, and a value above INT_MAX would turn negative in the casts to the int
  // that libnl takes.
  static SysStatus checkIndex(std::uint32_t index) {
    if (index == 0 || index > static_cast<std::uint32_t>(INT_MAX)) return SysStatus::fromErrno(ENODEV);
    return SysStatus::success();
  }

  SysStatus checkLinkExists(std::uint32_t index) {
    SysStatus status = checkIndex(index);
    if (!status.ok()) return status;
    NetlinkSocket socket;
    if (!socket.openStatus().ok()) return socket.openStatus();
    rtnl_link* raw = nullptr;
    // Asks the kernel for this one link; an index that does not exist comes back as an error, with
    // raw still null.
    status = socket.statusOf(rtnl_link_get_kernel(socket.get(), static_cast<int>(index), nullptr, &raw));
    LinkPtr link(raw);
    return status;
  }

  SysStatus changeAddress(std::uint32_t index, const LinkAddress& address, bool add) {
    SysStatus status = checkIndex(index);
    if (!status.ok()) return status;
    if (address.prefixLength < 0 || address.prefixLength > maxPrefix(address.address.family)) {
      return invalid("prefix length " + std::to_string(address.prefixLength) + " is out of range");
    }
    NetlinkSocket socket;
    if (!socket.openStatus().ok()) return socket.openStatus();

    AddrPtr request(rtnl_addr_alloc());
    NlAddrPtr local = toNlAddr(address.address, address.prefixLength);
    if (!request || !local) return SysStatus::fromErrno(ENOMEM);
    rtnl_addr_set_ifindex(request.get(), static_cast<int>(index));
    status = socket.statusOf(rtnl_addr_set_local(request.get(), local.get()));
    if (!status.ok()) return status;
    rtnl_addr_set_prefixlen(request.get(), address.prefixLength);
    // A deletion needs only the link, address and prefix length, so it leaves before the settings
    // that matter to an add.
    if (!add) return socket.statusOf(rtnl_addr_delete(socket.get(), request.get(), 0));

    // Without duplicate address detection an IPv6 address is usable at once instead of
    // staying "tentative" for a second or two.
    if (address.address.family == IpFamily::V6) rtnl_addr_set_flags(request.get(), IFA_F_NODAD);
    // NLM_F_EXCL makes an address that is already there fail with EEXIST instead of being changed
    // silently.
    return socket.statusOf(rtnl_addr_add(socket.get(), request.get(), NLM_F_EXCL));
  }

  // Adds or deletes one route. Both directions build the same destination, priority and next hop,
  // and differ in protocol, scope and flags.
  SysStatus changeRoute(const Route& route, bool add) {
    if (route.unreachable) return changeUnreachableRoute(route, add);
    SysStatus status = checkIndex(route.interfaceIndex);
    if (!status.ok()) return status;
    if (route.destination.family != route.family || (route.gateway && route.gateway->family != route.family)) {
      return invalid("route addresses of mixed families");
    }
    if (route.prefixLength < 0 || route.prefixLength > maxPrefix(route.family)) {
      return invalid("prefix length " + std::to_string(route.prefixLength) + " is out of range");
    }
    // Metric 10 on a link with recorded metric 5 gives priority 15. Deletion computes the same
    // sum, so changing the recorded metric between add and delete makes it look for a different
    // priority. The sum is 64 bits wide so that an overflow is caught below instead of wrapping to
    // a small, strong priority.
    const std::uint64_t priority =
        std::uint64_t{route.metric} + recordedMetric(route.interfaceIndex).value_or(0);
    if (priority > std::numeric_limits<std::uint32_t>::max()) {
      return SysStatus::failure(ERANGE, "route metric plus interface metric exceeds 32 bits");
    }

    NetlinkSocket socket;
    if (!socket.openStatus().ok()) return socket.openStatus();

    RoutePtr request(rtnl_route_alloc());
    NlAddrPtr destination = toNlAddr(route.destination, route.prefixLength);
    // A plain pointer, unlike the others: until the route takes it over, each early return has to
    // free it by hand.
    rtnl_nexthop* hop = rtnl_route_nh_alloc();
    if (!request || !destination || hop == nullptr) {
      if (hop != nullptr) rtnl_route_nh_free(hop);
      return SysStatus::fromErrno(ENOMEM);
    }
    rtnl_route_set_family(request.get(), static_cast<std::uint8_t>(addressFamily(route.family)));
    rtnl_route_set_table(request.get(), RT_TABLE_MAIN);
    rtnl_route_set_type(request.get(), RTN_UNICAST);
    status = socket.statusOf(rtnl_route_set_dst(request.get(), destination.get()));
    if (!status.ok()) {
      rtnl_route_nh_free(hop);
      return status;
    }
    rtnl_route_set_priority(request.get(), static_cast<std::uint32_t>(priority));
    rtnl_route_nh_set_ifindex(hop, static_cast<int>(route.interfaceIndex));
    NlAddrPtr gateway;
    if (route.gateway) {
      // The gateway is a single host, hence the full prefix length of 32 or 128.
      gateway = toNlAddr(*route.gateway, maxPrefix(route.family));
      if (!gateway) {
        rtnl_route_nh_free(hop);
        return SysStatus::fromErrno(ENOMEM);
      }
      rtnl_route_nh_set_gateway(hop, gateway.get());
    }

    if (add) {
      rtnl_route_set_protocol(request.get(), RTPROT_STATIC);
      // Without a gateway the destinations are directly on the link, which is what link scope
      // says.
      rtnl_route_set_scope(request.get(), route.gateway ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK);
      if (route.gateway) {
        // On-link: the gateway is reachable through this link whatever its addresses, so
        // a gateway inside the tunnel's own subnet always works.
        rtnl_route_nh_set_flags(hop, RTNH_F_ONLINK);
        rtnl_route_set_flags(request.get(), RTNH_F_ONLINK);
      }
    } else {
      // Any protocol and scope: a route listed from the table, whoever added it, can be
      // deleted by its destination, gateway, link and priority.
      rtnl_route_set_protocol(request.get(), RTPROT_UNSPEC);
      rtnl_route_set_scope(request.get(), RT_SCOPE_NOWHERE);
    }
    rtnl_route_add_nexthop(request.get(), hop);  // the route owns the hop from here on

    // NLM_F_EXCL gives the EEXIST that addRoute relies on to notice a default route already
    // holding this priority.
    if (add) return socket.statusOf(rtnl_route_add(socket.get(), request.get(), NLM_F_EXCL));
    return socket.statusOf(rtnl_route_delete(socket.get(), request.get(), 0));
  }

  // A route of type "unreachable": no next hop, its own priority.
  SysStatus changeUnreachableRoute(const Route& route, bool add) {
    // Index 0 stands for "no link" here, the very value checkIndex refuses for ordinary routes.
    if (route.destination.family != route.family || route.gateway || route.interfaceIndex != 0)
      return invalid("an unreachable route has no link or gateway");
    if (route.prefixLength < 0 || route.prefixLength > maxPrefix(route.family)) {
      return invalid("prefix length " + std::to_string(route.prefixLength) + " is out of range");
    }
    NetlinkSocket socket;
    if (!socket.openStatus().ok()) return socket.openStatus();
    RoutePtr request(rtnl_route_alloc());
    NlAddrPtr destination = toNlAddr(route.destination, route.prefixLength);
    if (!request || !destination) return SysStatus::fromErrno(ENOMEM);
    rtnl_route_set_family(request.get(), static_cast<std::uint8_t>(addressFamily(route.family)));
    rtnl_route_set_table(request.get(), RT_TABLE_MAIN);
    rtnl_route_set_type(request.get(), RTN_UNREACHABLE);
    const SysStatus status = socket.statusOf(rtnl_route_set_dst(request.get(), destination.get()));
    if (!status.ok()) return status;
    // IPv6 deletion does not look at the route type: the protocol of this layer's own and
    // an exact priority make sure that only this route goes, never an uplink's default.
    if (route.metric == 0) return invalid("an unreachable route needs a metric above 0");
    rtnl_route_set_priority(request.get(), route.metric);
    // Set for add and delete alike; a deletion under another protocol number would not match the
    // route that was added.
    rtnl_route_set_protocol(request.get(), kUnreachableRouteProtocol);
    if (add) {
      rtnl_route_set_scope(request.get(), RT_SCOPE_UNIVERSE);
      return socket.statusOf(rtnl_route_add(socket.get(), request.get(), NLM_F_EXCL));
    }
    rtnl_route_set_scope(request.get(), RT_SCOPE_NOWHERE);
    return socket.statusOf(rtnl_route_delete(socket.get(), request.get(), 0));
  }

  // Guards metrics_ only. LinkDns has its own mutex, and kernel calls are made without holding
  // this one.
  std::mutex mutex_;
  std::map<std::uint32_t, std::uint32_t> metrics_;  // link index → recorded metric
  LinkDns dns_;
};

}  // namespace

// Uses the live check for systemd-resolved. It is passed as a function, not as a result, so the
// answer can change between DNS calls while the object lives.
std::unique_ptr<NetworkConfig> createLinuxNetworkConfig(const SystemServiceSettings& settings) {
  return createLinuxNetworkConfig(settings, [] { return ResolvedClient::running(); });
}

std::unique_ptr<NetworkConfig> createLinuxNetworkConfig(const SystemServiceSettings& settings,
                                                        ResolvedProbe resolvedRunning) {
  return std::make_unique<LinuxNetworkConfig>(settings, std::move(resolvedRunning));
}

}  // namespace korvanta
