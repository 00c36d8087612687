/*
 * Checks the routing section by itself and then against the sections it refers to. checkRouting
 * reports wrong value types rule by rule, while checkStatsApiRoute follows statistics queries
 * through the API tag, the routing rules and the tagged inbounds and outbounds. The latter reads
 * quietly through textOf and namesOf, so a wrong type looks like an absent value to it, and it
 * adds at most one violation.
 */
#include "tools/xray_rules/routing_rules.h"

#include <algorithm>
#include <cctype>

namespace korvanta::tools {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because this form of std::equal reads as many characters
  // from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool listsName(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The protocol of the first entry of "inbounds" or "outbounds" carrying this tag, "" if none.
std::string protocolTagged(const Field& root, const char* list, const std::string& tag) {
  const Field entries = root.member(list);
  if (!entries.present() || !entries.value->is_array()) return "";
  for (std::size_t i = 0; i < entries.value->size(); ++i) {
    const Field entry = entries.element(i);
    // The first entry with the tag decides. If it has no protocol text the result is "", the same
    // as for no entry at all.
    if (textOf(entry.member("tag")) == tag) return textOf(entry.member("protocol"));
  }
  return "";
}

}  // namespace

void checkRouting(FieldReader& reader, const Field& routing) {
  if (reader.object(routing) == nullptr) return;
  reader.string(routing.member("domainStrategy"));
  for (const Field& rule : reader.objectList(routing.member("rules"))) {
    reader.string(rule.member("type"));
    reader.stringOrList(rule.member("inboundTag"));
    reader.string(rule.member("outboundTag"));
    reader.string(rule.member("balancerTag"));
    reader.stringOrList(rule.member("ip"));
    reader.stringOrList(rule.member("domain"));
    reader.port(rule.member("port"));
  }
}

void checkStatsApiRoute(RuleReport& report, const Field& root) {
  const Field api = root.member("api");
  const std::string apiTag = textOf(api.member("tag"));
  const auto services = namesOf(api.member("services"));
  const bool statsOn = std::any_of(services.begin(), services.end(), [](const std::string& s) {
    return sameName(s, "StatsService");
  });
  if (!statsOn || apiTag.empty()) return;

  // Routing takes the first rule that matches, so only the first rule naming the API
  // inbound decides where queries go.
  const Field rules = root.member("routing").member("rules");
  // A missing or non-list "rules" gives a count of 0, which skips the loop and leaves the decision
  // to the check after it.
  const std::size_t count = rules.present() && rules.value->is_array() ? rules.value->size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Field rule = rules.element(i);
    // namesOf also splits a comma-separated text, so with the tag "api" an inboundTag of "web,
    // api" matches.
    if (!listsName(namesOf(rule.member("inboundTag")), apiTag)) continue;
    const std::string target = textOf(rule.member("outboundTag"));
    if (target != apiTag) {
      // This only selects the explanation. The violation is recorded for any other target,
      // including the empty text of a missing outboundTag.
      const bool loops = protocolTagged(root, "outbounds", target) == "freedom";
      report.violation(rule.member("outboundTag").path,
                       "statistics queries from inbound " + inQuotes(apiTag) +
                           " must go to outbound " + inQuotes(apiTag) + ", not " +
                           inQuotes(target) +
                           (loops ? "; they would loop back into the dokodemo-door inbound"
                                  : "; they would never reach the stats service"));
    }
    // Stops after the first rule naming the inbound, right or wrong, since a later correct rule
    // would not be reached.
    return;
  }
  // Reached only when no rule names the tag. The missing rule is reported only if an inbound with
  // that tag and a protocol exists.
  if (!protocolTagged(root, "inbounds", apiTag).empty()) {
    report.violation(rules.path, "no rule sends inbound " + inQuotes(apiTag) + " to outbound " +
                                     inQuotes(apiTag) +
                                     "; statistics queries never reach the "
                                     "stats service");
  }
}

}  // namespace korvanta::tools
