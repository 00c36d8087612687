#pragma once
// One reader per share-link scheme. Each takes the whole trimmed link (scheme included)
// and throws for a malformed one: ParseException for the named cases, std::out_of_range,
// std::invalid_argument or nlohmann::json::exception for the rest. A reader fills the
// server's remark, protocol, address and port and leaves its outbound empty; given
// `outbound`, it builds the outbound object there too. The checks do not depend on that:
// a link fails the same way or gives the same server either way.
#include <string>
#include <string_view>

#include "app/base/core/json.h"
#include "app/base/protocols/link_text.h"
#include "app/base/protocols/parsed_server.h"

namespace korvanta::app::scheme_readers {

ParsedServer readVless(std::string_view link, Json* outbound);
ParsedServer readVmess(std::string_view link, Json* outbound);
ParsedServer readTrojan(std::string_view link, Json* outbound);
ParsedServer readShadowsocks(std::string_view link, Json* outbound);
ParsedServer readHysteria2(std::string_view link, Json* outbound);  // hy2:// or hysteria2://
ParsedServer readOpenVpn(std::string_view link, Json* outbound);

// Throws ParseException when the query asks for a transport, or XHTTP settings, that the
// core would refuse. The readers call it whether or not they build the outbound.
void requireCarriedTransport(std::string_view network, const link_text::QueryParams& params);

// The stream settings of VLESS and Trojan links from their query, once
// requireCarriedTransport accepted it. `defaultServerName`
// stands in when the link names no server (null writes a JSON null).
Json buildStreamSettings(std::string_view network, std::string_view security,
                         const link_text::QueryParams& params,
                         const std::string* defaultServerName);

}  // namespace korvanta::app::scheme_readers
