/*
 * Keeps links, routes, metrics and DNS servers in plain containers that the NetworkConfig calls
 * read and change. Those calls ask takeFailure first, so an injected error leaves the tables as
 * they were; then they do their checks and changes, and log one entry through record. The
 * scene-setting methods write to the same containers directly, with no checks and no log entry.
 * There is no locking, so use from several threads needs a lock outside.
 */
#include "runner/platform/fake/fake_network_config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

namespace korvanta {

namespace {

// True when the first `prefix` bits of both addresses agree.
bool samePrefix(const IpAddress& a, const IpAddress& b, int prefix) {
  // Different families never match, even with a prefix of 0, so an IPv4 address on a link cannot
  // make an IPv6 gateway reachable.
  if (a.family != b.family) return false;
  // Keeps the bit index inside the address: a prefix longer than the address compares all of it,
  // and a prefix of 0 or less compares nothing and so matches.
  const int bits = std::clamp(prefix, 0, static_cast<int>(a.size()) * 8);
  for (int bit = 0; bit < bits; ++bit) {
    const int byte = bit / 8;
    const int mask = 0x80 >> (bit % 8);
    if ((a.bytes[byte] & mask) != (b.bytes[byte] & mask)) return false;
  }
  return true;
}

std::string describeAddress(std::uint32_t index, const LinkAddress& address) {
  return std::to_string(index) + " " + formatIp(address.address) + "/" +
         std::to_string(address.prefixLength);
}

std::string joinServers(const std::vector<std::string>& servers) {
  // An empty list gives an empty string, so the logged setLinkDns text then ends with the space
  // after the index.
  std::string joined;
  for (const std::string& server : servers) {
    if (!joined.empty()) joined += ',';
    joined += server;
  }
  return joined;
}

}  // namespace

// ---- the scene ---------------------------------------------------------------------

std::uint32_t FakeNetworkConfig::createLink(NetLink link) {
  // The new index is one above the highest in use, so gaps are not filled: links 1 and 4 give 5,
  // and an empty table gives 1. An index other than 0 is taken as it is, without looking for a
  // link that already has it.
  if (link.index == 0) {
    std::uint32_t highest = 0;
    for (const NetLink& existing : links_) highest = std::max(highest, existing.index);
    link.index = highest + 1;
  }
  links_.push_back(std::move(link));
  return links_.back().index;
}

std::uint32_t FakeNetworkConfig::createLink(const std::string& name,
                                            const std::string& description, bool hasDevice) {
  NetLink link;
  link.name = name;
  link.description = description;
  link.up = true;
  link.hasDevice = hasDevice;
  return createLink(std::move(link));
}

void FakeNetworkConfig::removeLink(std::uint32_t index) {
  // Everything kept under the index goes with the link. createLink can give the same index out
  // again once the highest link is gone, and the new link would otherwise inherit old routes, a
  // metric or DNS servers.
  std::erase_if(links_, [index](const NetLink& link) { return link.index == index; });
  std::erase_if(routes_, [index](const Route& route) { return route.interfaceIndex == index; });
  metrics_.erase(index);
  unreadableMetrics_.erase(index);
  dns_.erase(index);
}

NetLink* FakeNetworkConfig::findLink(std::uint32_t index) {
  auto it = std::find_if(links_.begin(), links_.end(),
                         [index](const NetLink& link) { return link.index == index; });
  return it == links_.end() ? nullptr : &*it;
}

const NetLink* FakeNetworkConfig::findLink(std::uint32_t index) const {
  // Reuses the lookup above, which only reads links_; the result becomes a pointer to const again
  // on return.
  return const_cast<FakeNetworkConfig*>(this)->findLink(index);
}

NetLink* FakeNetworkConfig::findLink(std::string_view name) {
  // When several links share a name, the one created first is found.
  auto it = std::find_if(links_.begin(), links_.end(),
                         [name](const NetLink& link) { return link.name == name; });
  return it == links_.end() ? nullptr : &*it;
}

// The same route can get in twice this way, or name a link that does not exist; deleteRoute then
// takes out one copy per call.
void FakeNetworkConfig::insertRoute(const Route& route) { routes_.push_back(route); }

Route FakeNetworkConfig::defaultRouteV4(std::uint32_t index, std::optional<IpAddress> gateway,
                                        std::uint32_t metric) {
  Route route;
  route.family = IpFamily::V4;
  route.destination = IpAddress::v4(0, 0, 0, 0);
  // A prefix length of 0 leaves no bits to compare, so the route covers every IPv4 destination.
  // Without a gateway it is an on-link default route.
  route.prefixLength = 0;
  route.gateway = std::move(gateway);
  route.interfaceIndex = index;
  route.metric = metric;
  return route;
}

Route FakeNetworkConfig::defaultRouteV6(std::uint32_t index, std::optional<IpAddress> gateway,
                                        std::uint32_t metric) {
  Route route;
  route.family = IpFamily::V6;
  route.destination = IpAddress::v6({});
  route.prefixLength = 0;
  route.gateway = std::move(gateway);
  route.interfaceIndex = index;
  route.metric = metric;
  return route;
}

void FakeNetworkConfig::setMetric(std::uint32_t index, std::uint32_t metric) {
  // Unlike setInterfaceMetric, this takes an index without a link; interfaceMetric still answers
  // absent until a link with that index exists.
  metrics_[index] = metric;
}

void FakeNetworkConfig::setMetricUnreadable(std::uint32_t index, bool unreadable) {
  // The mark hides the metric without changing it: setInterfaceMetric still works on a marked
  // link, and its value shows once the mark is taken away.
  if (unreadable)
    unreadableMetrics_.insert(index);
  else
    unreadableMetrics_.erase(index);
}

// ---- failures ----------------------------------------------------------------------

void FakeNetworkConfig::failNext(Operation operation, SysStatus status) {
  nextFailures_[operation].push_back(std::move(status));
}

void FakeNetworkConfig::failAlways(Operation operation, SysStatus status) {
  // Replaces an earlier persistent failure of the same operation and stays until clearFailures.
  persistentFailures_[operation] = std::move(status);
}

void FakeNetworkConfig::clearFailures() {
  nextFailures_.clear();
  persistentFailures_.clear();
}

// Callers look at whether a status is present, not at what it says: an injected success status
// also ends the call early, with nothing changed.
std::optional<SysStatus> FakeNetworkConfig::takeFailure(Operation operation) {
  auto queued = nextFailures_.find(operation);
  // A used-up queue stays in the map, so finding the key is not enough; front() on an empty deque
  // is undefined.
  if (queued != nextFailures_.end() && !queued->second.empty()) {
    SysStatus status = std::move(queued->second.front());
    queued->second.pop_front();
    return status;
  }
  auto persistent = persistentFailures_.find(operation);
  // Copied rather than moved out, so the next call fails in the same way.
  if (persistent != persistentFailures_.end()) return persistent->second;
  return std::nullopt;
}

SysStatus FakeNetworkConfig::record(Operation operation, std::string text, SysStatus result) {
  // The status goes into the log and back to the caller, which lets a method log and answer in one
  // return statement.
  calls_.push_back({operation, std::move(text), result});
  return result;
}

// ---- what happened -----------------------------------------------------------------

std::vector<FakeNetworkConfig::Operation> FakeNetworkConfig::operations() const {
  std::vector<Operation> operations;
  for (const Call& call : calls_) operations.push_back(call.operation);
  return operations;
}

std::vector<std::string> FakeNetworkConfig::callTexts() const {
  std::vector<std::string> texts;
  for (const Call& call : calls_) texts.push_back(call.text);
  return texts;
}

std::vector<Route> FakeNetworkConfig::routes(IpFamily family) const {
  std::vector<Route> found;
  for (const Route& route : routes_)
    if (route.family == family) found.push_back(route);
  return found;
}

std::optional<std::vector<std::string>> FakeNetworkConfig::linkDns(std::uint32_t index) const {
  auto it = dns_.find(index);
  // Absent differs from an empty list: setLinkDns without servers leaves an empty list here, while
  // revertLinkDns leaves no entry.
  if (it == dns_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> FakeNetworkConfig::configuredMetric(std::uint32_t index) const {
  // Looks at the configured value alone. The unreadable mark and the fallback to route metrics are
  // applied in interfaceMetric.
  auto it = metrics_.find(index);
  if (it == metrics_.end()) return std::nullopt;
  return it->second;
}

std::string FakeNetworkConfig::describe(const Route& route) {
  std::string text = (route.unreachable ? "unreachable " : "") + formatIp(route.destination) + "/" +
                     std::to_string(route.prefixLength);
  if (route.gateway) text += " via " + formatIp(*route.gateway);
  text += " dev " + std::to_string(route.interfaceIndex);
  text += " metric " + std::to_string(route.metric);
  return text;
}

bool FakeNetworkConfig::gatewayIsOnLink(const NetLink& link, const IpAddress& gateway) const {
  // The prefix length comes from the link's own address, so a link without addresses reaches no
  // gateway, and an IPv4 address with prefix 32 covers only itself.
  return std::any_of(link.addresses.begin(), link.addresses.end(),
                     [&gateway](const LinkAddress& own) {
                       return samePrefix(own.address, gateway, own.prefixLength);
                     });
}

// ---- NetworkConfig -----------------------------------------------------------------

LinkList FakeNetworkConfig::listLinks() {
  if (auto failure = takeFailure(Operation::ListLinks)) {
    record(Operation::ListLinks, "listLinks", *failure);
    return {*failure, {}};
  }
  record(Operation::ListLinks, "listLinks", SysStatus::success());
  return {SysStatus::success(), links_};
}

RouteList FakeNetworkConfig::listRoutes(IpFamily family) {
  const std::string text = family == IpFamily::V4 ? "listRoutes v4" : "listRoutes v6";
  if (auto failure = takeFailure(Operation::ListRoutes)) {
    record(Operation::ListRoutes, text, *failure);
    return {*failure, {}};
  }
  record(Operation::ListRoutes, text, SysStatus::success());
  // As on Linux, unreachable routes are not listed.
  std::vector<Route> listed = routes(family);
  // Filters the copy that routes() returned. The table keeps its unreachable routes, so
  // deleteRoute can still find them and addRoute still sees duplicates.
  listed.erase(std::remove_if(listed.begin(), listed.end(), [](const Route& r) { return r.unreachable; }),
               listed.end());
  return {SysStatus::success(), std::move(listed)};
}

std::optional<std::uint32_t> FakeNetworkConfig::interfaceMetric(std::uint32_t index) {
  const std::string text = "interfaceMetric " + std::to_string(index);
  if (auto failure = takeFailure(Operation::InterfaceMetric)) {
    record(Operation::InterfaceMetric, text, *failure);
    return std::nullopt;
  }
  if (findLink(index) == nullptr) {
    record(Operation::InterfaceMetric, text, SysStatus::fromErrno(ENODEV));
    return std::nullopt;
  }
  // Logged as a success before the metric is looked up. A marked link, or one with no metric at
  // all, therefore answers absent while its log entry says success; only an injected failure or an
  // unknown link puts another status there.
  record(Operation::InterfaceMetric, text, SysStatus::success());
  if (unreadableMetrics_.count(index) != 0) return std::nullopt;
  if (auto configured = configuredMetric(index)) return configured;
  // Without a configured metric the IPv4 default routes decide: metrics 100 and 50 on this link
  // give 50. The first one found is taken whatever its metric, and a link with only IPv6 or
  // narrower routes stays absent.
  std::optional<std::uint32_t> lowest;
  for (const Route& route : routes_) {
    if (route.family == IpFamily::V4 && route.isDefault() && route.interfaceIndex == index &&
        (!lowest || route.metric < *lowest))
      lowest = route.metric;
  }
  return lowest;
}

SysStatus FakeNetworkConfig::setInterfaceMetric(std::uint32_t index, std::uint32_t metric) {
  const std::string text = "setInterfaceMetric " + std::to_string(index) + " " + std::to_string(metric);
  if (auto failure = takeFailure(Operation::SetInterfaceMetric))
    return record(Operation::SetInterfaceMetric, text, *failure);
  if (findLink(index) == nullptr)
    return record(Operation::SetInterfaceMetric, text, SysStatus::fromErrno(ENODEV));
  // Only the link's own metric changes; its routes keep theirs. A metric of 0 is stored as a value
  // and hides the fallback to the routes.
  metrics_[index] = metric;
  return record(Operation::SetInterfaceMetric, text, SysStatus::success());
}

SysStatus FakeNetworkConfig::resetInterfaceMetric(std::uint32_t index) {
  const std::string text = "resetInterfaceMetric " + std::to_string(index);
  if (auto failure = takeFailure(Operation::ResetInterfaceMetric))
    return record(Operation::ResetInterfaceMetric, text, *failure);
  if (findLink(index) == nullptr)
    return record(Operation::ResetInterfaceMetric, text, SysStatus::fromErrno(ENODEV));
  // Resetting a metric that was never set also succeeds. Afterwards interfaceMetric goes back to
  // the default routes.
  metrics_.erase(index);
  return record(Operation::ResetInterfaceMetric, text, SysStatus::success());
}

SysStatus FakeNetworkConfig::addAddress(std::uint32_t index, const LinkAddress& address) {
  const std::string text = "addAddress " + describeAddress(index, address);
  if (auto failure = takeFailure(Operation::AddAddress))
    return record(Operation::AddAddress, text, *failure);
  NetLink* link = findLink(index);
  if (link == nullptr) return record(Operation::AddAddress, text, SysStatus::fromErrno(ENODEV));
  auto same = [&address](const LinkAddress& own) {
    return own.address == address.address && own.prefixLength == address.prefixLength;
  };
  if (std::any_of(link->addresses.begin(), link->addresses.end(), same))
    return record(Operation::AddAddress, text, SysStatus::fromErrno(EEXIST));
  // From now on addRoute accepts gateways inside this prefix, which is why callers add the address
  // before the route.
  link->addresses.push_back(address);
  return record(Operation::AddAddress, text, SysStatus::success());
}

SysStatus FakeNetworkConfig::deleteAddress(std::uint32_t index, const LinkAddress& address) {
  const std::string text = "deleteAddress " + describeAddress(index, address);
  if (auto failure = takeFailure(Operation::DeleteAddress))
    return record(Operation::DeleteAddress, text, *failure);
  NetLink* link = findLink(index);
  if (link == nullptr) return record(Operation::DeleteAddress, text, SysStatus::fromErrno(ENODEV));
  // The number of removed entries tells a real deletion from a missing address. Routes stay in the
  // table, even those whose gateway was reachable only through this address.
  const auto removed = std::erase_if(link->addresses, [&address](const LinkAddress& own) {
    return own.address == address.address && own.prefixLength == address.prefixLength;
  });
  return record(Operation::DeleteAddress, text,
                removed == 0 ? SysStatus::fromErrno(EADDRNOTAVAIL) : SysStatus::success());
}

SysStatus FakeNetworkConfig::addRoute(const Route& route) {
  const std::string text = "addRoute " + describe(route);
  if (auto failure = takeFailure(Operation::AddRoute))
    return record(Operation::AddRoute, text, *failure);
  // An unreachable route belongs to no link, so none is looked up; the null pointer then also
  // skips the gateway check below.
  const NetLink* link = route.unreachable ? nullptr : findLink(route.interfaceIndex);
  if (route.unreachable && (route.gateway || route.interfaceIndex != 0))
    return record(Operation::AddRoute, text, SysStatus::fromErrno(EINVAL));
  if (!route.unreachable && link == nullptr) return record(Operation::AddRoute, text, SysStatus::fromErrno(ENODEV));
  // Duplicates come before the gateway check: adding a route again after its link lost the address
  // gives EEXIST, not ENETUNREACH.
  if (std::find(routes_.begin(), routes_.end(), route) != routes_.end())
    return record(Operation::AddRoute, text, SysStatus::fromErrno(EEXIST));
  // A route without a gateway passes even when the link has no address yet.
  if (link != nullptr && route.gateway && !gatewayIsOnLink(*link, *route.gateway))
    return record(Operation::AddRoute, text, SysStatus::fromErrno(ENETUNREACH));
  routes_.push_back(route);
  return record(Operation::AddRoute, text, SysStatus::success());
}

SysStatus FakeNetworkConfig::deleteRoute(const Route& route) {
  const std::string text = "deleteRoute " + describe(route);
  if (auto failure = takeFailure(Operation::DeleteRoute))
    return record(Operation::DeleteRoute, text, *failure);
  // The link is not checked, so a route on an unknown interface gives ESRCH rather than ENODEV.
  // Only the first equal route is taken out.
  auto it = std::find(routes_.begin(), routes_.end(), route);
  if (it == routes_.end()) return record(Operation::DeleteRoute, text, SysStatus::fromErrno(ESRCH));
  routes_.erase(it);
  return record(Operation::DeleteRoute, text, SysStatus::success());
}

SysStatus FakeNetworkConfig::setLinkDns(std::uint32_t index,
                                        const std::vector<std::string>& servers) {
  const std::string text = "setLinkDns " + std::to_string(index) + " " + joinServers(servers);
  if (auto failure = takeFailure(Operation::SetLinkDns))
    return record(Operation::SetLinkDns, text, *failure);
  if (findLink(index) == nullptr)
    return record(Operation::SetLinkDns, text, SysStatus::fromErrno(ENODEV));
  // Replaces the whole list; servers from an earlier call are not kept.
  dns_[index] = servers;
  return record(Operation::SetLinkDns, text, SysStatus::success());
}

SysStatus FakeNetworkConfig::revertLinkDns(std::uint32_t index) {
  const std::string text = "revertLinkDns " + std::to_string(index);
  if (auto failure = takeFailure(Operation::RevertLinkDns))
    return record(Operation::RevertLinkDns, text, *failure);
  // Unlike setLinkDns, this does not look for the link, so cleaning up after a link has gone
  // succeeds.
  dns_.erase(index);
  return record(Operation::RevertLinkDns, text, SysStatus::success());
}

SysStatus FakeNetworkConfig::restoreLeftoverDns() {
  if (auto failure = takeFailure(Operation::RestoreLeftoverDns))
    return record(Operation::RestoreLeftoverDns, "restoreLeftoverDns", *failure);
  // Only logs the call: dns_ is left alone, and servers set earlier still show in linkDns.
  return record(Operation::RestoreLeftoverDns, "restoreLeftoverDns", SysStatus::success());
}

}  // namespace korvanta
