#pragma once

// Gives the tunnel device a core has opened its IP configuration: metric, IPv4 (and
// optional IPv6) address, an IPv4 default route through an on-link gateway, IPv6 into
// the tunnel (or refused where the tunnel carries none, so that it never goes around
// it), and DNS.
// A failing step rolls back everything done so far. Movable, not copyable; destroying
// an installed object uninstalls it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/platform/network_config.h"

namespace korvanta {

class TunNetwork {
 public:
  using LogCallback = std::function<void(const std::string&)>;

  explicit TunNetwork(NetworkConfig& network);
  ~TunNetwork();
  TunNetwork(TunNetwork&& other) noexcept;
  // Uninstalls this object's configuration first; keeps this object's logCallback.
  TunNetwork& operator=(TunNetwork&& other) noexcept;
  TunNetwork(const TunNetwork&) = delete;
  TunNetwork& operator=(const TunNetwork&) = delete;

  bool Install(const std::string& adapterName, const std::string& ipv4Address, int ipv4Prefix,
               const std::string& ipv6Address, int ipv6Prefix,
               const std::vector<std::string>& dnsServers);
  // Safe at any time, also twice.
  void Uninstall();

  bool ok() const { return ok_; }
  const std::string& lastError() const { return lastError_; }
  bool installed() const { return installed_; }
  std::uint32_t interfaceIndex() const { return interfaceIndex_; }

  LogCallback logCallback;  // receives every line of Install; may be empty
  // Whether the tunnel carries IPv6. When it does and the device has an IPv6 address, the
  // IPv6 default route goes onto the device; otherwise an unreachable IPv6 default route
  // refuses IPv6 at once, so applications fall back to IPv4 instead of leaking or hanging.
  bool carriesIpv6 = true;

 private:
  // Install's steps: each failing one appends its text to lastError_ (after "; ") and
  // clears ok_; a succeeding one leaves both alone.
  bool ResolveAdapter(const std::string& name);
  bool SetInterfaceMetric(std::uint32_t metric);
  bool AddUnicastAddress(const std::string& text, int prefix);
  bool AddDefaultRoute();
  bool AddIpv6DefaultRoute();
  bool SetDnsServers(const std::vector<std::string>& servers);

  void fail(const std::string& text);
  void log(const std::string& line) const;
  // Takes every field but logCallback and network_, leaving `other` with nothing to undo.
  void takeOver(TunNetwork& other) noexcept;

  NetworkConfig* network_;
  bool installed_ = false;
  bool ok_ = false;
  std::string lastError_;
  std::uint32_t interfaceIndex_ = 0;
  std::string adapterName_;
  std::string ipv4Address_;
  int ipv4Prefix_ = 0;
  std::string ipv6Address_;
  int ipv6Prefix_ = 0;
  std::vector<std::string> dnsServers_;
  std::vector<std::uint32_t> dnsInterfaces_;
  bool metricSet_ = false;
  bool ipv6Refused_ = false;
};

// The IPv6 default route that refuses IPv6 while a tunnel without IPv6 is up.
Route UnreachableIpv6Default();

// The on-link gateway for a tunnel address: network + 2 when it lies in the prefix, else
// network + 1, else empty; empty for an unparsable address or a prefix outside 0..31.
std::string DeriveOnLinkGateway(std::string_view address, int prefix);

// Exactly four parts of 1 to 3 digits, each at most 255.
std::optional<std::array<std::uint8_t, 4>> ParseIpv4(std::string_view text);
// Groups of 1 to 4 hex digits with at most one "::"; no zone, no dotted tail.
std::optional<std::array<std::uint8_t, 16>> ParseIpv6(std::string_view text);
// Either of the two.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

}  // namespace korvanta
