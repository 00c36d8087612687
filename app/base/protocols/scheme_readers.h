#pragma once
// One reader per share-link scheme. Each takes the whole trimmed link (scheme included)
// and throws for a malformed one: ParseException for the named cases, std::out_of_range,
// std::invalid_argument or nlohmann::json::exception for the rest.
#include <string>
#include <string_view>

#include "app/base/core/json.h"
#include "app/base/protocols/link_text.h"
#include "app/base/protocols/parsed_server.h"

namespace korvanta::app::scheme_readers {

ParsedServer readVless(std::string_view link);
ParsedServer readVmess(std::string_view link);
ParsedServer readTrojan(std::string_view link);
ParsedServer readShadowsocks(std::string_view link);
ParsedServer readHysteria2(std::string_view link, std::size_t schemeLength);
ParsedServer readOpenVpn(std::string_view link);

// The stream settings of VLESS and Trojan links from their query. `defaultServerName`
// stands in when the link names no server (null writes a JSON null).
Json buildStreamSettings(std::string_view network, std::string_view security,
                         const link_text::QueryParams& params,
                         const std::string* defaultServerName);

}  // namespace korvanta::app::scheme_readers
