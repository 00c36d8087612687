#pragma once
// Reads share links (vless, vmess, trojan, ss, hy2/hysteria2, openvpn) and subscription
// bodies into ParsedServer records. Pure functions: no storage, no network.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/protocols/parsed_server.h"

namespace korvanta::app {

// A reason lines were skipped for, with how many were.
struct SkipReason {
  std::string reason;
  int count = 0;
};

struct SubscriptionParseResult {
  std::vector<ParsedServer> servers;  // in line order
  int skipped = 0;                    // lines of unknown scheme or that failed to parse
  // The skipped lines that failed with a ParseException, by its message, first seen
  // first (at most 16 different ones); other failures are only counted.
  std::vector<SkipReason> reasons;
};

class ProtocolParser {
 public:
  // Never throws; an unusable body gives an empty list.
  static std::vector<ParsedServer> parseSubscription(std::string_view text);
  // The same, with the count of skipped lines (comments and blank lines are not counted).
  static SubscriptionParseResult parseSubscriptionCounted(std::string_view text);
  // Nothing when the line starts with no known scheme; throws ParseException (or a JSON /
  // range error) for a malformed link of a known scheme.
  static std::optional<ParsedServer> parseSingle(std::string_view line);
};

}  // namespace korvanta::app
