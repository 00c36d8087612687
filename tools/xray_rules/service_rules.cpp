/*
 * Checks the log, dns, policy, stats and api sections of a configuration, mostly for the JSON type
 * of their members. Findings go into the report behind the shared FieldReader, so the functions
 * return nothing and carry no state from one section to the next. Each starts by reading its
 * section as an object; where members follow, a null result ends that check early. Policy goes
 * furthest, since its level names are data and need a rule of their own.
 */
#include "tools/xray_rules/service_rules.h"

#include <charconv>
#include <cstdint>

namespace korvanta::tools {
namespace {

// Policy levels are a map keyed by level number; the key must read as a 32-bit
// unsigned decimal.
bool isLevelKey(std::string_view key) {
  // Comparing stop with the end rejects trailing text: "12a" parses as 12 but stops at the "a".
  // "-1" fails because an unsigned parse takes no sign, and "4294967296" fails as out of range.
  std::uint32_t level = 0;
  const auto [stop, error] = std::from_chars(key.data(), key.data() + key.size(), level);
  return !key.empty() && error == std::errc{} && stop == key.data() + key.size();
}

}  // namespace

void checkLog(FieldReader& reader, const Field& log) {
  if (reader.object(log) == nullptr) return;
  reader.string(log.member("loglevel"));
  reader.string(log.member("access"));
  reader.string(log.member("error"));
  reader.boolean(log.member("dnsLog"));
}

void checkDns(FieldReader& reader, const Field& dns) {
  if (reader.object(dns) == nullptr) return;
  const Field servers = dns.member("servers");
  if (const Json* list = reader.array(servers)) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Field server = servers.element(i);
      // A server may be a plain string, which needs no further look; null entries are skipped too.
      // What remains must be an object with its own address and port.
      if (!server.present() || server.value->is_string()) continue;
      if (reader.object(server) == nullptr) continue;
      reader.string(server.member("address"));
      reader.port(server.member("port"));
    }
  }
  reader.string(dns.member("queryStrategy"));
  reader.string(dns.member("tag"));
  reader.object(dns.member("hosts"));
}

void checkPolicy(FieldReader& reader, const Field& policy) {
  if (reader.object(policy) == nullptr) return;
  const Field levels = policy.member("levels");
  if (const Json* map = reader.object(levels)) {
    for (const auto& [key, value] : map->items()) {
      if (!isLevelKey(key)) {
        // A bad key does not end the pass: the level's members are still checked, so one run can
        // report both the key and what lies under it.
        reader.report().violation(levels.path,
                                  "level key " + inQuotes(key) + " is not an unsigned integer");
      }
      const Field level = levels.member(key);
      if (reader.object(level) == nullptr) continue;
      for (const char* seconds : {"handshake", "connIdle", "uplinkOnly", "downlinkOnly"}) {
        reader.unsignedInteger(level.member(seconds));
      }
      for (const char* flag : {"statsUserUplink", "statsUserDownlink", "statsUserOnline"}) {
        reader.boolean(level.member(flag));
      }
      reader.integer(level.member("bufferSize"), INT32_MIN, INT32_MAX);
    }
  }
  const Field system = policy.member("system");
  if (reader.object(system) != nullptr) {
    for (const char* flag : {"statsInboundUplink", "statsInboundDownlink", "statsOutboundUplink",
                             "statsOutboundDownlink"}) {
      reader.boolean(system.member(flag));
    }
  }
}

void checkStats(FieldReader& reader, const Field& stats) { reader.object(stats); }

void checkApi(FieldReader& reader, const Field& api) {
  if (reader.object(api) == nullptr) return;
  reader.string(api.member("tag"));
  reader.string(api.member("listen"));
  reader.stringList(api.member("services"));
}

}  // namespace korvanta::tools
