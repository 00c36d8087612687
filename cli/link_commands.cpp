// `parse` and `uri`: what the share-link parser reads from a subscription body.
#include <iostream>

#include "app/base/core/json.h"
#include "app/base/protocols/protocol_parser.h"
#include "cli/cli_io.h"
#include "cli/commands.h"

namespace korvanta::cli {

using app::Json;
using app::ProtocolParser;

// Standard output carries the JSON alone and the counts go to standard error, so the output can be
// piped into another program.
int runParse(const std::string& path) {
  const auto text = readInput(path);
  if (!text) return kNothingUsable;
  const auto result = ProtocolParser::parseSubscriptionCounted(*text);
  // Created as an array explicitly, so a body without servers prints [] and not null.
  Json servers = Json::array();
  for (const auto& server : result.servers) {
    servers.push_back(Json{{"remark", server.remark},
                           {"protocol", std::string(app::name(server.protocol))},
                           {"address", server.address},
                           {"port", server.port},
                           {"outbound", server.outbound}});
  }
  // The replace handler swaps invalid UTF-8, for instance in a remark, for U+FFFD; with the
  // default handler dump() would throw on it.
  std::cout << servers.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  std::cerr << "parsed " << result.servers.size() << ", skipped " << result.skipped << "\n";
  for (const auto& skip : result.reasons)
    std::cerr << "  skipped " << skip.count << ": " << skip.reason << "\n";
  return result.servers.empty() ? kNothingUsable : kOk;
}

int runUri(const std::string& path) {
  const auto text = readInput(path);
  if (!text) return kNothingUsable;
  int exported = 0;
  for (const auto& server : ProtocolParser::parseSubscription(*text)) {
    // Caught per server, so one that cannot be exported is named on standard error and the rest
    // still print. Of three servers with one failure, two links come out and the result is kOk.
    try {
      std::cout << server.toUri() << "\n";
      ++exported;
    } catch (const std::exception& e) {
      std::cerr << "korvanta-cli: cannot export \"" << server.remark << "\": " << e.what() << "\n";
    }
  }
  return exported == 0 ? kNothingUsable : kOk;
}

}  // namespace korvanta::cli
