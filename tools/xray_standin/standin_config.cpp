/*
 * Turns a JSON configuration file into the few settings the simulated core acts on. The text goes
 * through the rules checker first, and only one without violations is parsed and read, so the
 * small lookup helpers treat an unsuitable value as absent instead of reporting it. The tun
 * inbound, DNS tag, statistics endpoint and counter names are then filled into one result. Callers
 * must look at the errors before using the rest, because reading the statistics endpoint can add
 * errors when the result is already partly filled.
 */
#include "tools/xray_standin/standin_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "tools/xray_rules/xray_config_rules.h"

namespace korvanta::tools {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kDefaultDnsOutboundTag = "dns-out";
constexpr const char* kDefaultListen = "0.0.0.0";

// The rules checker has already refused values of the wrong type; a missing key or a
// JSON null reads as the default, as in the core.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  // The pointer leads into `object` and is valid only as long as that value lives unchanged.
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Missing, null, non-string and empty values all come back as "", so callers test for empty to
// mean "not set".
std::string text(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

bool flag(const Json& object, const char* key) {
  const Json* value = member(object, key);
  // Only a JSON true counts; the number 1 or the text "true" reads as false.
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::string lowercase(std::string value) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
  // above 127 can be as plain char.
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value;
}

// Returns copies of the objects in the list, in file order, and skips other elements. A missing
// list gives an empty result, so callers can loop without a check.
std::vector<Json> entries(const Json& config, const char* key) {
  const Json* list = member(config, key);
  std::vector<Json> found;
  if (list == nullptr || !list->is_array()) return found;
  for (const Json& entry : *list)
    if (entry.is_object()) found.push_back(entry);
  return found;
}

TunInbound readTun(const Json& inbound) {
  TunInbound tun;
  tun.tag = text(inbound, "tag");
  const Json* found = member(inbound, "settings");
  // An empty object takes the place of missing settings, so the lookups below find nothing and the
  // defaults of TunSettings stay.
  const Json settings = found != nullptr ? *found : Json::object();
  if (const std::string name = text(settings, "name"); !name.empty()) tun.settings.name = name;
  // Zero, negative or fractional values leave the default MTU in place.
  if (const Json* mtu = member(settings, "mtu"); mtu != nullptr && mtu->is_number_unsigned()) {
    if (const auto value = mtu->get<std::uint64_t>(); value != 0)
      tun.settings.mtu = static_cast<std::uint32_t>(value);
  }
  if (const Json* gateway = member(settings, "gateway"); gateway != nullptr && gateway->is_array())
    for (const Json& prefix : *gateway)
      if (prefix.is_string()) tun.settings.gateway.push_back(prefix.get<std::string>());
  return tun;
}

// A single port as a number or decimal text; ranges and lists are not served.
std::optional<std::uint16_t> singlePort(const Json* port) {
  if (port == nullptr) return std::nullopt;
  if (port->is_number_unsigned()) {
    const auto value = port->get<std::uint64_t>();
    // Checked before narrowing to 16 bits, where 65536 would turn into 0.
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
  }
  if (!port->is_string()) return std::nullopt;
  const std::string& digits = port->get_ref<const std::string&>();
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first non-digit, so the end must be compared too: "1000-2000" parses
  // as 1000 but stops at the dash and is refused.
  if (error != std::errc{} || end != digits.data() + digits.size() || value == 0 || value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool servesStats(const Json& api) {
  const Json* services = member(api, "services");
  if (services == nullptr || !services->is_array()) return false;
  return std::any_of(services->begin(), services->end(),
                     [](const Json& name) { return name == "StatsService"; });
}

// The statistics endpoint: api.listen, else the inbound tagged like the API.
void readStatsApi(const Json& config, StandinConfig& out, std::vector<std::string>& errors) {
  const Json* api = member(config, "api");
  if (api == nullptr || !servesStats(*api)) return;
  out.apiTag = text(*api, "tag");
  // A given listen address decides alone: when it is malformed, an error is added and the inbounds
  // are not tried.
  if (const std::string listen = text(*api, "listen"); !listen.empty()) {
    HostPort endpoint;
    if (!parseHostPort(listen, endpoint))
      errors.push_back("api.listen: expected \"address:port\", got \"" + listen + "\"");
    else
      out.statsApi = endpoint;
    return;
  }
  // Untagged inbounds read as "" too, so an empty API tag would match the first of them.
  if (out.apiTag.empty()) return;
  for (const Json& inbound : entries(config, "inbounds")) {
    if (text(inbound, "tag") != out.apiTag) continue;
    const auto port = singlePort(member(inbound, "port"));
    // The first inbound with the tag settles the matter; without a usable single port the
    // configuration is refused, even if a later inbound has the same tag.
    if (!port) {
      errors.push_back("inbound " + out.apiTag + ": the stand-in serves statistics on one port");
      return;
    }
    const std::string listen = text(inbound, "listen");
    out.statsApi = HostPort{listen.empty() ? kDefaultListen : listen, *port};
    return;
  }
}

// With a "stats" section the core keeps a counter per tagged inbound and outbound for
// every direction the system policy enables, from the moment it starts.
void registerCounters(const Json& config, StandinConfig& out) {
  // The presence of the section is enough, even as an empty object.
  if (member(config, "stats") == nullptr) return;
  const Json* policy = member(config, "policy");
  const Json* found = policy != nullptr ? member(*policy, "system") : nullptr;
  // Without a system policy every flag reads as false and no counter is registered.
  const Json system = found != nullptr ? *found : Json::object();
  struct Section {
    const char* list;
    const char* direction;
    const char* uplinkFlag;
    const char* downlinkFlag;
  };
  for (const Section& section :
       {Section{"inbounds", "inbound", "statsInboundUplink", "statsInboundDownlink"},
        Section{"outbounds", "outbound", "statsOutboundUplink", "statsOutboundDownlink"}}) {
    for (const Json& entry : entries(config, section.list)) {
      const std::string tag = text(entry, "tag");
      if (tag.empty()) continue;
      // These names must be built as CoreLoop builds them for its lookups, hence the shared
      // trafficCounterName. With only statsInboundUplink set, an inbound tagged "tun-in" gets its
      // uplink counter and no downlink one.
      if (flag(system, section.uplinkFlag))
        out.counterNames.push_back(trafficCounterName(section.direction, tag, "uplink"));
      if (flag(system, section.downlinkFlag))
        out.counterNames.push_back(trafficCounterName(section.direction, tag, "downlink"));
    }
  }
}

}  // namespace

LoadedConfig loadStandinConfig(const std::string& path) {
  LoadedConfig loaded;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    loaded.errors.push_back("failed to read config file: " + path);
    return loaded;
  }
  const std::string configText{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
  loaded.errors = xrayConfigViolations(configText);
  if (!loaded.errors.empty()) return loaded;

  // With exceptions off, text that cannot be parsed gives a discarded value, which member() treats
  // as having no keys.
  const Json config = Json::parse(configText, nullptr, /*allow_exceptions=*/false,
                                  /*ignore_comments=*/true);
  StandinConfig& out = loaded.config;
  out.warnings = xrayConfigWarnings(config);
  for (const Json& inbound : entries(config, "inbounds")) {
    if (lowercase(text(inbound, "protocol")) == "tun") {
      out.tun = readTun(inbound);
      break;
    }
  }
  // Stays in use when no DNS outbound has a tag; untagged ones are passed over and the first
  // tagged one wins.
  out.dnsOutboundTag = kDefaultDnsOutboundTag;
  for (const Json& outbound : entries(config, "outbounds")) {
    if (lowercase(text(outbound, "protocol")) == "dns" && !text(outbound, "tag").empty()) {
      out.dnsOutboundTag = text(outbound, "tag");
      break;
    }
  }
  readStatsApi(config, out, loaded.errors);
  registerCounters(config, out);
  return loaded;
}

}  // namespace korvanta::tools
