#include "app/base/protocols/protocol_parser.h"

#include <exception>
#include <typeinfo>

#include "app/base/core/app_exception.h"
#include "app/base/protocols/link_encoding.h"
#include "app/base/protocols/link_text.h"
#include "app/base/protocols/scheme_readers.h"
#include "channel/utf8.h"

#ifndef NDEBUG
#include <iostream>
// Trace of what a subscription body turned into; debug builds only.
#define KORVANTA_PARSER_TRACE(expr) (std::cerr << "[ProtocolParser] " << expr << '\n')
#else
#define KORVANTA_PARSER_TRACE(expr) ((void)0)
#endif

namespace korvanta::app {

namespace {

#ifndef NDEBUG
// At most `count` code points of `text`, never cutting a UTF-8 sequence.
std::string_view headOf(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t seen = 0; pos < text.size() && seen < count; ++seen) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return text.substr(0, pos);
}

std::string remarkList(const std::vector<ParsedServer>& servers) {
  std::string list = "[";
  for (std::size_t i = 0; i < servers.size(); ++i) {
    if (i > 0) list += ", ";
    list += servers[i].remark;
  }
  return list + "]";
}
#endif

std::optional<ParsedServer> readKnownScheme(std::string_view line) {
  using namespace scheme_readers;
  if (line.starts_with("vless://")) return readVless(line);
  if (line.starts_with("vmess://")) return readVmess(line);
  if (line.starts_with("trojan://")) return readTrojan(line);
  if (line.starts_with("ss://")) return readShadowsocks(line);
  if (line.starts_with("hy2://")) return readHysteria2(line, 6);
  if (line.starts_with("hysteria2://")) return readHysteria2(line, 12);
  if (line.starts_with("openvpn://")) return readOpenVpn(line);
  return std::nullopt;
}

// Percent-escapes and Base64 payloads can decode to any bytes.
bool holdsOnlyUtf8(const Json& value) {
  if (value.is_string()) return isValidUtf8(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (const auto& item : value.items())
      if (!isValidUtf8(item.key()) || !holdsOnlyUtf8(item.value())) return false;
    return true;
  }
  if (value.is_array()) {
    for (const Json& element : value)
      if (!holdsOnlyUtf8(element)) return false;
  }
  return true;
}

}  // namespace

std::vector<ParsedServer> ProtocolParser::parseSubscription(std::string_view text) {
  return parseSubscriptionCounted(text).servers;
}

SubscriptionParseResult ProtocolParser::parseSubscriptionCounted(std::string_view text) {
  KORVANTA_PARSER_TRACE("input " << text.size() << "ch, first80=\"" << headOf(text, 80)
                                 << "\"");
  SubscriptionParseResult result;
  const std::string_view trimmed = link_text::trim(text);

  // Many providers serve the whole list as one Base64 block; a decoded text that holds no
  // link and no line break was plain text that happened to be valid Base64.
  std::string_view error;
  std::optional<std::string> decoded = link_encoding::decodeBase64Text(trimmed, &error);
  std::string_view body = trimmed;
  if (decoded) {
    if (decoded->find("://") != std::string::npos || decoded->find('\n') != std::string::npos) {
      body = *decoded;
      KORVANTA_PARSER_TRACE("base64-decoded to " << body.size() << "ch");
    }
  } else {
    KORVANTA_PARSER_TRACE("not base64 (" << error << ") -> plain text");
  }

  link_text::forEachLine(body, [&](std::string_view rawLine) {
    const std::string_view line = link_text::trim(rawLine);
    if (line.empty() || line.front() == '#') return;
    try {
      if (std::optional<ParsedServer> server = parseSingle(line)) {
        result.servers.push_back(std::move(*server));
      } else {
        ++result.skipped;
        KORVANTA_PARSER_TRACE("parseSingle returned null for: " << headOf(line, 40));
      }
    } catch (const AppException& e) {
      ++result.skipped;
      KORVANTA_PARSER_TRACE("parseSingle threw " << e.className() << ": " << e.what());
    } catch (const std::exception& e) {
      ++result.skipped;
      KORVANTA_PARSER_TRACE("parseSingle threw " << typeid(e).name() << ": " << e.what());
    }
  });

  KORVANTA_PARSER_TRACE("DONE parsed=" << result.servers.size() << " skipped=" << result.skipped
                                       << "; remarks=" << remarkList(result.servers));
  return result;
}

std::optional<ParsedServer> ProtocolParser::parseSingle(std::string_view line) {
  line = link_text::trim(line);
  // A record with bytes that are not UTF-8 could be neither stored nor shown.
  if (!isValidUtf8(line)) throw ParseException("the link is not valid UTF-8");
  std::optional<ParsedServer> server = readKnownScheme(line);
  if (server && !(isValidUtf8(server->remark) && isValidUtf8(server->address) &&
                  holdsOnlyUtf8(server->outbound)))
    throw ParseException("the link decodes to text that is not valid UTF-8");
  return server;
}

}  // namespace korvanta::app
