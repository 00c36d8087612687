#pragma once
// What the stand-in core takes from a configuration file: the rules checker decides
// whether the real core would start with it, the rest is read from the sections the
// core acts on (tun inbound, statistics API, counters, DNS outbound).
#include <optional>
#include <string>
#include <vector>

#include "tools/xray_standin/stats_api.h"
#include "tools/xray_standin/tun_device.h"

namespace korvanta::tools {

struct TunInbound {
  std::string tag;
  TunSettings settings;
};

struct StandinConfig {
  std::optional<TunInbound> tun;       // the first inbound with protocol "tun"
  std::optional<HostPort> statsApi;    // where StatsService is served, if it is
  std::string apiTag;                  // the inbound whose counters grow with queries
  std::string dnsOutboundTag;          // named in access lines of hijacked DNS queries
  std::vector<std::string> counterNames;  // registered at start, as the core does
  std::vector<std::string> warnings;      // settings the core silently ignores
};

struct LoadedConfig {
  StandinConfig config;
  std::vector<std::string> errors;  // why the core would refuse to start; empty when it starts
};

LoadedConfig loadStandinConfig(const std::string& path);

}  // namespace korvanta::tools
