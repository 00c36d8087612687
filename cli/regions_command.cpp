// `regions`: the servers of a subscription as the servers screen groups them, by
// continent and then by country (or city) group.
#include <iostream>

#include "app/base/core/user_text.h"
#include "app/base/models/server_node.h"
#include "app/base/nodes/server_grouping.h"
#include "app/base/protocols/protocol_parser.h"
#include "cli/cli_io.h"
#include "cli/commands.h"

namespace korvanta::cli {

// Returns kNothingUsable both when readInput yields nothing and when parsing leaves no node; only
// the second case prints its message here.
int runRegions(const std::string& path) {
  const auto text = readInput(path);
  if (!text) return kNothingUsable;
  std::vector<app::ServerNode> nodes;
  for (const auto& server : app::ProtocolParser::parseSubscription(*text))
    nodes.push_back(app::ServerNode::fromParsed(server, "cli"));
  if (nodes.empty()) {
    std::cerr << "korvanta-cli: no usable share link in the input\n";
    return kNothingUsable;
  }

  for (app::Continent continent : app::kAllContinents) {
    // The full node list is grouped again for each continent, so headings follow the order of
    // kAllContinents, and a continent without groups prints no heading at all.
    const auto groups = app::groupByCountry(nodes, continent);
    if (groups.empty()) continue;
    std::cout << app::translate("region", app::label(continent)) << "\n";
    for (const auto& group : groups) {
      // The raw key follows the display name in brackets, which keeps two groups apart even if
      // their names read the same.
      std::cout << "  " << app::groupDisplayName(group.key) << "  [" << group.key << "]\n";
      for (const auto& node : group.nodes)
        std::cout << "    " << node.remark << "  " << app::name(node.protocol) << "  "
                  << node.displayAddress() << "\n";
    }
  }
  return kOk;
}

}  // namespace korvanta::cli
