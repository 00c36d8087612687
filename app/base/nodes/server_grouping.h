#pragma once
// Browsing nodes by continent and country, and ranking them by latency. Pure functions
// over node lists.
#include <string>
#include <string_view>
#include <vector>

#include "app/base/models/server_node.h"
#include "app/base/nodes/region_table.h"

namespace korvanta::app {

struct CountryGroup {
  // A region keyword, or the first six characters of a remark that contains none.
  std::string key;
  std::vector<ServerNode> nodes;
};

// The continent of the longest region keyword contained in the lower-cased remark;
// asia when none is (or the remark is empty).
Continent inferContinent(std::string_view remark);

// The nodes of one continent grouped by their keyword (or remark prefix). Groups are
// sorted by key and nodes by remark, both in plain UTF-8 byte order (code point order).
// Empty for `all`.
std::vector<CountryGroup> groupByCountry(const std::vector<ServerNode>& nodes,
                                         Continent continent);

// The key's display name from the region table, else the key in ASCII upper case.
std::string groupDisplayName(std::string_view key);

// Measured nodes (latency >= 0) first, fastest first; unmeasured nodes after them.
std::vector<ServerNode> rankedByLatency(std::vector<ServerNode> nodes);

}  // namespace korvanta::app
