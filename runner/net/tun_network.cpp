/*
 * Sets up the network of a tunnel device and takes it down again, on top of parsers that turn
 * address text into bytes. Install records its inputs, finds the device's index, then sets metric,
 * addresses, default routes and DNS; a failure after the metric step is collected while the
 * remaining steps still run, and then the whole installation is rolled back. Uninstall works from
 * the recorded fields and flags, so these must stay unchanged while installed_ is true. The
 * destructor, move assignment and Install itself also run it, which holds an instance to one
 * installation at a time.
 */
#include "runner/net/tun_network.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "runner/platform/core_texts.h"
#include "runner/platform/device_name.h"

namespace korvanta {

namespace {


bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value 0 to 15 of a hex digit in either case, or -1 for another character, which
// parseHexGroups tests for.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and empty text gives one empty part; the
// parsers rely on this to reject doubled or trailing separators. The parts are views into `text`
// and are valid only as long as its characters are.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The gateway derivation's own reading of a dotted quad: any number of digits per part
// (so leading zeros pass), each part at most 255.
std::optional<std::uint32_t> parseLenientIpv4(std::string_view text) {
  const auto parts = split(text, '.');
  if (parts.size() != 4) return std::nullopt;
  std::uint32_t address = 0;
  for (std::string_view part : parts) {
    if (part.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : part) {
      if (!isDigit(c)) return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Checked after each digit, so the value never exceeds 2559 (255 * 10 + 9) and a long run of
      // digits cannot overflow it.
      if (value > 255) return std::nullopt;
    }
    address = (address << 8) | value;
  }
  return address;
}

std::string formatIpv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Hex groups of one side of "::"; an empty side has none.
std::optional<std::vector<std::uint16_t>> parseHexGroups(std::string_view side) {
  std::vector<std::uint16_t> groups;
  if (side.empty()) return groups;
  for (std::string_view group : split(side, ':')) {
    // An empty group comes from a stray single colon, as in "1:". The limit of four digits is also
    // what keeps the shift below from losing bits of the 16-bit value.
    if (group.empty() || group.size() > 4) return std::nullopt;
    std::uint16_t value = 0;
    for (char c : group) {
      const int digit = hexValue(c);
      if (digit < 0) return std::nullopt;
      value = static_cast<std::uint16_t>((value << 4) | digit);
    }
    groups.push_back(value);
  }
  return groups;
}

// The address as the kernel takes it: with the configured prefix, which also gives the
// on-link route to the gateway. A prefix the family cannot have puts the address alone.
std::optional<LinkAddress> tunnelAddress(const std::string& text, int prefix) {
  // A colon decides the family, as it cannot occur in a dotted quad. Install and Uninstall both
  // come through here, so the address removed is built the same way as the one added.
  if (text.find(':') != std::string::npos) {
    auto bytes = ParseIpv6(text);
    if (!bytes) return std::nullopt;
    return LinkAddress{IpAddress::v6(*bytes), (prefix >= 0 && prefix <= 128) ? prefix : 128};
  }
  auto octets = ParseIpv4(text);
  if (!octets) return std::nullopt;
  return LinkAddress{IpAddress::v4(*octets), (prefix >= 0 && prefix <= 32) ? prefix : 32};
}

}  // namespace

std::string DeriveOnLinkGateway(std::string_view address, int prefix) {
  if (address.empty() || prefix < 0 || prefix > 31) return {};
  const auto parsed = parseLenientIpv4(address);
  if (!parsed) return {};
  // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined.
  const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
  const std::uint32_t network = *parsed & mask;
  if (((network + 2) & mask) == network) return formatIpv4(network + 2);
  if (((network + 1) & mask) == network) return formatIpv4(network + 1);
  return {};
}

std::optional<std::array<std::uint8_t, 4>> ParseIpv4(std::string_view text) {
  const auto parts = split(text, '.');
  if (parts.size() != 4) return std::nullopt;
  std::array<std::uint8_t, 4> octets{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string_view part = parts[i];
    // Three digits at most hold the value to 999, so the range check can wait until the part is
    // read. Leading zeros pass and are read as decimal: "010" is 10.
    if (part.empty() || part.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : part) {
      if (!isDigit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    octets[i] = static_cast<std::uint8_t>(value);
  }
  return octets;
}

std::optional<std::array<std::uint8_t, 16>> ParseIpv6(std::string_view text) {
  // A zone suffix such as "%eth0" has no place in the 16 bytes, so the text is refused rather than
  // shortened.
  if (text.find('%') != std::string_view::npos) return std::nullopt;
  const std::size_t gap = text.find("::");
  const bool compressed = gap != std::string_view::npos;
  const std::string_view head = compressed ? text.substr(0, gap) : text;
  const std::string_view tail = compressed ? text.substr(gap + 2) : std::string_view();
  // With a second "::", as in "1::2::3", the number of zeros in each gap would be ambiguous.
  if (tail.find("::") != std::string_view::npos) return std::nullopt;

  const auto headGroups = parseHexGroups(head);
  const auto tailGroups = parseHexGroups(tail);
  if (!headGroups || !tailGroups) return std::nullopt;
  const std::size_t total = headGroups->size() + tailGroups->size();
  // "::" has to stand for at least one zero group, so at most seven may be written next to it;
  // without it all eight must be there. A dotted IPv4 tail is not accepted, since it fails as a
  // hex group.
  if (compressed ? total > 7 : total != 8) return std::nullopt;

  std::array<std::uint16_t, 8> groups{};
  std::copy(headGroups->begin(), headGroups->end(), groups.begin());
  // The tail is aligned to the end and the zeros already in the array form the gap: "fd00::1" puts
  // 0xfd00 in group 0 and 1 in group 7.
  std::copy(tailGroups->begin(), tailGroups->end(), groups.end() - tailGroups->size());
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 8; ++i) {
    // High byte first, which is network byte order.
    bytes[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFF);
  }
  return bytes;
}

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
  if (const auto v4 = ParseIpv4(text)) return IpAddress::v4(*v4);
  if (const auto v6 = ParseIpv6(text)) return IpAddress::v6(*v6);
  return std::nullopt;
}

// ---- life cycle --------------------------------------------------------------------

TunNetwork::TunNetwork(NetworkConfig& network) : network_(&network) {}

TunNetwork::~TunNetwork() { Uninstall(); }

TunNetwork::TunNetwork(TunNetwork&& other) noexcept
    : logCallback(std::move(other.logCallback)), network_(other.network_) {
  takeOver(other);
}

TunNetwork& TunNetwork::operator=(TunNetwork&& other) noexcept {
  if (this == &other) return *this;
  // Has to come before network_ is replaced: this object's own installation must be undone through
  // the NetworkConfig it was made with.
  Uninstall();
  network_ = other.network_;
  takeOver(other);
  return *this;
}

// Moves the record of an installation, and with it the duty to undo it, from `other`. The caller
// must have set network_ to the same NetworkConfig and must not hold an installation of its own,
// since the fields that describe it are overwritten here.
void TunNetwork::takeOver(TunNetwork& other) noexcept {
  installed_ = other.installed_;
  ok_ = other.ok_;
  lastError_ = std::move(other.lastError_);
  interfaceIndex_ = other.interfaceIndex_;
  adapterName_ = std::move(other.adapterName_);
  ipv4Address_ = std::move(other.ipv4Address_);
  ipv4Prefix_ = other.ipv4Prefix_;
  ipv6Address_ = std::move(other.ipv6Address_);
  ipv6Prefix_ = other.ipv6Prefix_;
  dnsServers_ = std::move(other.dnsServers_);
  dnsInterfaces_ = std::move(other.dnsInterfaces_);
  metricSet_ = other.metricSet_;
  ipv6Refused_ = other.ipv6Refused_;
  carriesIpv6 = other.carriesIpv6;

  // The source must leave the system alone when it is destroyed.
  other.installed_ = false;
  other.metricSet_ = false;
  other.ipv6Refused_ = false;
  other.interfaceIndex_ = 0;
  other.dnsInterfaces_.clear();
}

// ---- install -----------------------------------------------------------------------

bool TunNetwork::Install(const std::string& adapterName, const std::string& ipv4Address,
                         int ipv4Prefix, const std::string& ipv6Address, int ipv6Prefix,
                         const std::vector<std::string>& dnsServers) {
  // The previous installation goes first, because the assignments below overwrite the values
  // needed to undo it.
  Uninstall();
  lastError_.clear();
  ok_ = true;
  adapterName_ = adapterName;
  ipv4Address_ = ipv4Address;
  ipv4Prefix_ = ipv4Prefix;
  ipv6Address_ = ipv6Address;
  ipv6Prefix_ = ipv6Prefix;
  dnsServers_ = dnsServers;

  log("TUN: resolving adapter '" + adapterName_ + "'");
  if (!ResolveAdapter(adapterName_)) {
    log("TUN: resolve adapter FAILED (" + lastError_ + ")");
    ok_ = false;
    return false;
  }
  log("TUN: adapter resolved (ifIndex=" + std::to_string(interfaceIndex_) + ")");
  // Set once the device is known and before the first change to it. Uninstall returns early
  // without this flag, so a rollback would otherwise undo nothing.
  installed_ = true;

  log("TUN: setting interface metric to 0 (best-effort)");
  if (SetInterfaceMetric(0)) {
    metricSet_ = true;
    log("TUN: interface metric=0 ok");
  } else {
    log("TUN: SetInterfaceMetric best-effort failed: " + lastError_ +
        " (will rely on per-route metric=0 instead)");
    // SetInterfaceMetric reports through fail(), which also clears ok_. Both are reset so that
    // this one optional step cannot cause the rollback below; no earlier error is lost, as
    // lastError_ was empty before the step.
    lastError_.clear();
    ok_ = true;
  }

  log("TUN: adding IPv4 address " + ipv4Address_ + "/" + std::to_string(ipv4Prefix_));
  // From here on a failure does not end the installation at once: fail() clears ok_ and appends
  // its text, so lastError_ can name several failed steps.
  if (AddUnicastAddress(ipv4Address_, ipv4Prefix_))
    log("TUN: IPv4 address ok");
  else
    log("TUN: IPv4 address FAILED: " + lastError_);

  if (!ipv6Address_.empty()) {
    log("TUN: adding IPv6 address " + ipv6Address_ + "/" + std::to_string(ipv6Prefix_));
    if (AddUnicastAddress(ipv6Address_, ipv6Prefix_))
      log("TUN: IPv6 address ok");
    else
      log("TUN: IPv6 address FAILED: " + lastError_);
  }

  log("TUN: adding IPv4 default route 0.0.0.0/0 via on-link gateway");
  if (AddDefaultRoute())
    log("TUN: default routes ok");
  else
    log("TUN: default route FAILED: " + lastError_);

  if (carriesIpv6 && !ipv6Address_.empty())
    log("TUN: IPv6 goes into the tunnel: adding ::/0 onto the device");
  else
    log("TUN: the tunnel carries no IPv6: refusing it with an unreachable ::/0 route");
  if (AddIpv6DefaultRoute())
    log("TUN: IPv6 default route ok");
  else
    log("TUN: IPv6 default route FAILED: " + lastError_);

  if (dnsServers_.empty()) {
    log("TUN: skipping DNS (no servers supplied)");
  } else {
    log("TUN: setting DNS servers (" + std::to_string(dnsServers_.size()) + " entries)");
    if (SetDnsServers(dnsServers_))
      log("TUN: DNS ok");
    else
      log("TUN: DNS FAILED: " + lastError_ +
          " (DNS will keep using system default, may need to configure manually)");
  }

  if (ok_) {
    log("TUN: install complete");
    return true;
  }
  log("TUN: rolling back due to partial install");
  // Uninstall leaves lastError_ alone, so the caller can still read why the installation failed.
  Uninstall();
  return false;
}

void TunNetwork::log(const std::string& line) const {
  if (logCallback) logCallback(line);
}

// Appends rather than replaces, giving "first; second" when two steps fail. ok_ stays false until
// Install sets it again.
void TunNetwork::fail(const std::string& text) {
  ok_ = false;
  if (!lastError_.empty()) lastError_ += "; ";
  lastError_ += text;
}

// Takes the first link whose name matches and stores its index, which the later steps use to
// address the device. The names passed on the way are gathered for the error text; a failed search
// leaves interfaceIndex_ as it was.
bool TunNetwork::ResolveAdapter(const std::string& name) {
  const LinkList list = network_->listLinks();
  if (!list.status.ok()) {
    fail(FormatSysError("listLinks failed", list.status));
    return false;
  }
  std::string seen;
  for (const NetLink& link : list.links) {
    if (SameDeviceName(link.name, name)) {
      interfaceIndex_ = link.index;
      return true;
    }
    if (link.name.empty()) continue;
    if (!seen.empty()) seen += ", ";
    seen += link.name;
  }
  fail("adapter '" + name + "' not found " + core_text::AdapterNotFoundHint() +
       ". Adapters seen: " + (seen.empty() ? "<none>" : seen));
  return false;
}

bool TunNetwork::SetInterfaceMetric(std::uint32_t metric) {
  const SysStatus status = network_->setInterfaceMetric(interfaceIndex_, metric);
  if (status.ok()) return true;
  fail(FormatSysError("setInterfaceMetric failed", status));
  return false;
}

bool TunNetwork::AddUnicastAddress(const std::string& text, int prefix) {
  // No address counts as nothing to do, not as a failure.
  if (text.empty()) return true;
  const auto address = tunnelAddress(text, prefix);
  if (!address) {
    fail("cannot parse tunnel address '" + text + "'");
    return false;
  }
  const SysStatus status = network_->addAddress(interfaceIndex_, *address);
  // An address that is already on the device is the wanted state, so EEXIST is a success.
  if (status.ok() || status.code == EEXIST) return true;
  fail(FormatSysError("add address failed for " + text, status));
  return false;
}

bool TunNetwork::AddDefaultRoute() {
  const std::string gateway = DeriveOnLinkGateway(ipv4Address_, ipv4Prefix_);
  if (gateway.empty()) {
    fail("cannot derive on-link gateway from tunnel address " + ipv4Address_ + "/" +
         std::to_string(ipv4Prefix_));
    return false;
  }
  const auto gatewayOctets = ParseIpv4(gateway);
  if (!gatewayOctets) {
    fail("cannot parse derived gateway '" + gateway + "'");
    return false;
  }

  Route route;
  route.family = IpFamily::V4;
  route.destination = IpAddress::v4(0, 0, 0, 0);
  route.prefixLength = 0;
  route.interfaceIndex = interfaceIndex_;
  route.metric = 0;
  // A gateway equal to the device's own address says nothing more than "out of this
  // link", so the route goes straight onto the link.
  if (ParseIpv4(ipv4Address_) != gatewayOctets) route.gateway = IpAddress::v4(*gatewayOctets);

  const SysStatus status = network_->addRoute(route);
  if (status.ok() || status.code == EEXIST) return true;
  fail(FormatSysError("add route (0.0.0.0/0 via " + gateway + ") failed", status));
  return false;
}

// Used both to add the route and to delete it, so the two descriptions cannot drift apart.
Route UnreachableIpv6Default() {
  Route route;
  route.family = IpFamily::V6;
  route.destination = IpAddress::v6({});
  route.prefixLength = 0;
  // Not 0: Linux reads an IPv6 metric of 0 as 1024, which loses to an uplink's default.
  route.metric = 1;
  route.unreachable = true;
  return route;
}

// Sends IPv6 into the tunnel only when the tunnel carries it and an IPv6 address was given. In the
// other cases it installs the unreachable route, so that IPv6 is refused instead of leaving by an
// uplink's default route with a higher metric.
bool TunNetwork::AddIpv6DefaultRoute() {
  Route route = UnreachableIpv6Default();
  const bool intoTunnel = carriesIpv6 && !ipv6Address_.empty();
  if (intoTunnel) {
    // The metric of 1 from the shared description is kept for the tunnel route too.
    route.unreachable = false;
    route.interfaceIndex = interfaceIndex_;
  }
  const SysStatus status = network_->addRoute(route);
  if (status.ok() || status.code == EEXIST) {
    // An unreachable route is not the device's: it is taken away by name on uninstall.
    ipv6Refused_ = !intoTunnel;
    return true;
  }
  fail(FormatSysError(intoTunnel ? "add route (::/0 onto the tunnel) failed" : "add unreachable route (::/0) failed",
                      status));
  return false;
}

bool TunNetwork::SetDnsServers(const std::vector<std::string>& servers) {
  if (servers.empty()) return true;
  // Recorded before the call so that a half-applied change is reverted too.
  dnsInterfaces_.push_back(interfaceIndex_);
  const SysStatus status = network_->setLinkDns(interfaceIndex_, servers);
  if (status.ok()) return true;
  fail(FormatSysError("set link DNS failed", status));
  return false;
}

// ---- uninstall ---------------------------------------------------------------------

void TunNetwork::Uninstall() {
  // Makes repeated calls harmless: after one full run, or when the adapter was never resolved,
  // there is nothing to undo.
  if (!installed_) {
    adapterName_.clear();
    return;
  }

  if (metricSet_) {
    network_->resetInterfaceMetric(interfaceIndex_);
    metricSet_ = false;
  }

  if (interfaceIndex_ != 0) {
    // Every default route on the device goes, also ones others added.
    for (IpFamily family : {IpFamily::V4, IpFamily::V6}) {
      // The list is a copy returned by value, so deleting routes while walking it does not disturb
      // the loop.
      const RouteList table = network_->listRoutes(family);
      for (const Route& route : table.routes) {
        if (route.interfaceIndex == interfaceIndex_ && route.isDefault())
          network_->deleteRoute(route);
      }
    }
  }

  // The loop above matches by interface index, which the unreachable route is not given, so this
  // flag is what remembers it.
  if (ipv6Refused_) {
    network_->deleteRoute(UnreachableIpv6Default());
    ipv6Refused_ = false;
  }

  // Text that does not parse yields no address and is skipped, as Install could not have added it.
  // The results of the undo calls are not checked, so one that fails does not keep the later ones
  // from running.
  if (auto address = tunnelAddress(ipv4Address_, ipv4Prefix_))
    network_->deleteAddress(interfaceIndex_, *address);
  if (!ipv6Address_.empty()) {
    if (auto address = tunnelAddress(ipv6Address_, ipv6Prefix_))
      network_->deleteAddress(interfaceIndex_, *address);
  }

  // The resolver switch is not tied to the device on every system, so it is put back.
  for (std::uint32_t index : dnsInterfaces_) network_->revertLinkDns(index);
  dnsInterfaces_.clear();

  // Cleared last, because the steps above still need the index and the address texts.
  installed_ = false;
  interfaceIndex_ = 0;
  adapterName_.clear();
  ipv4Address_.clear();
  ipv6Address_.clear();
  dnsServers_.clear();
}

}  // namespace korvanta
