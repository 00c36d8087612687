/*
 * Sorts nodes into continents and country groups by the keywords in their remarks, and ranks nodes
 * by latency. Both the continent and the group key come from one keyword search, and nodes without
 * a match count as Asia. The functions work on copies, so the caller's list stays as it was.
 */
#include "app/base/nodes/server_grouping.h"

#include <algorithm>
#include <map>

#include "app/base/core/user_text.h"
#include "app/base/nodes/remark_text.h"

namespace korvanta::app {
namespace {

constexpr std::size_t kPrefixKeyCharacters = 6;

// The first keyword, longest first, contained in the remark; nullptr when none is.
// Inference and grouping share this so a node's group always lies in its continent.
const RegionKeyword* matchKeyword(std::string_view remark) {
  const std::string lowered = text::asciiLower(remark);
  // A byte search is enough, because valid UTF-8 cannot match starting in the middle of a
  // character.
  for (const RegionKeyword* entry : regionKeywordsLongestFirst())
    if (lowered.find(entry->keyword) != std::string::npos) return entry;
  return nullptr;
}

}  // namespace

Continent inferContinent(std::string_view remark) {
  if (remark.empty()) return Continent::asia;
  const RegionKeyword* match = matchKeyword(remark);
  return match != nullptr ? match->continent : Continent::asia;
}

std::vector<CountryGroup> groupByCountry(const std::vector<ServerNode>& nodes,
                                         Continent continent) {
  if (continent == Continent::all) return {};

  // std::string compares as unsigned bytes, which for UTF-8 is code point order.
  std::map<std::string, std::vector<ServerNode>> byKey;
  for (const ServerNode& node : nodes) {
    // An empty remark skips the search and ends up in Asia under the empty key.
    const RegionKeyword* match = node.remark.empty() ? nullptr : matchKeyword(node.remark);
    const Continent nodeContinent = match != nullptr ? match->continent : Continent::asia;
    if (nodeContinent != continent) continue;
    // A prefix key cannot equal a table keyword, since the remark would then have matched it.
    std::string key = match != nullptr
                          ? std::string(match->keyword)
                          : std::string(text::firstCharacters(node.remark, kPrefixKeyCharacters));
    byKey[std::move(key)].push_back(node);
  }

  std::vector<CountryGroup> groups;
  groups.reserve(byKey.size());
  for (auto& [key, members] : byKey) {
    // Nodes with equal remarks keep their input order.
    std::stable_sort(members.begin(), members.end(),
                     [](const ServerNode& a, const ServerNode& b) { return a.remark < b.remark; });
    groups.push_back(CountryGroup{key, std::move(members)});
  }
  return groups;
}

std::string groupDisplayName(std::string_view key) {
  const RegionKeyword* entry = findRegionKeyword(key);
  if (entry != nullptr && entry->displayName)
    return translate("region", std::string(*entry->displayName).c_str());
  return text::asciiUpper(key);
}

std::vector<ServerNode> rankedByLatency(std::vector<ServerNode> nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const ServerNode& a, const ServerNode& b) {
    const bool aMeasured = a.latencyMs >= 0;
    const bool bMeasured = b.latencyMs >= 0;
    if (aMeasured != bMeasured) return aMeasured;
    // Two unmeasured nodes compare as equal, so the stable sort keeps their order.
    return aMeasured && a.latencyMs < b.latencyMs;
  });
  return nodes;
}

}  // namespace korvanta::app
