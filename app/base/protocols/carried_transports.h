#pragma once
// Which stream transports a link may ask for. The core refuses a whole configuration that
// names a transport it dropped (HTTP/2, QUIC) or XHTTP settings it cannot read, so such
// links are refused when read, with a reason, instead of giving nodes that never connect.
#include <string>
#include <string_view>

#include "app/base/core/json.h"

namespace korvanta::app::carried_transports {

// Link spellings of XHTTP: "xhttp" and its former name "splithttp".
bool isXhttp(std::string_view network);

// Throws ParseException for a transport the core no longer has.
void requireCarriedNetwork(std::string_view network);

// Throws ParseException for an XHTTP mode the core does not know; empty means "auto".
void requireXhttpMode(std::string_view mode);

// The XHTTP `extra` parameter, a JSON object at most 16 levels deep. Throws ParseException
// for any other text.
Json readXhttpExtra(std::string_view text);

// The core's xhttpSettings: `host`, `mode` and `extra` only when given.
struct XhttpFields {
  std::string_view path;
  const std::string* host = nullptr;
  std::string_view mode;
  Json extra;  // null when not given
};
Json xhttpSettings(XhttpFields fields);

}  // namespace korvanta::app::carried_transports
