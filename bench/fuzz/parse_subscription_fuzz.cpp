// Feeds arbitrary bytes as a subscription body to the share-link parser, then exports every
// server it produced. Parsing never throws; export may refuse an odd outbound shape with a
// JSON exception, but neither may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/base/protocols/protocol_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korvanta::app::ProtocolParser;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = ProtocolParser::parseSubscriptionCounted(text);
  for (const auto& server : result.servers) {
    try {
      (void)server.toUri();
    } catch (const nlohmann::json::exception&) {
    }
  }
  return 0;
}
