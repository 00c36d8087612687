#include "app/base/protocols/protocol_parser.h"

#include <algorithm>
#include <exception>
#include <memory>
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

std::string reasonList(const std::vector<SkipReason>& reasons) {
  std::string list;
  for (const SkipReason& r : reasons)
    list += " [" + std::to_string(r.count) + "x " + r.reason + "]";
  return list;
}
#endif

// Reasons may name what the link gave (a plugin, a mode), so a hostile body could give
// one per line; past the cap further new reasons are only counted as skipped lines.
constexpr std::size_t kMostReasons = 16;

void countReason(std::vector<SkipReason>& reasons, const std::string& reason) {
  const auto same = std::find_if(reasons.begin(), reasons.end(),
                                 [&](const SkipReason& r) { return r.reason == reason; });
  if (same != reasons.end())
    ++same->count;
  else if (reasons.size() < kMostReasons)
    reasons.push_back({reason, 1});
}

using Reader = ParsedServer (*)(std::string_view link, Json* outbound);

template <Reader read>
Json buildOutbound(std::string_view link) {
  Json outbound;
  read(link, &outbound);
  return outbound;
}

struct Scheme {
  std::string_view prefix;
  Reader read;
  ParsedOutbound::Builder build;
};

constexpr Scheme kSchemes[] = {
    {"vless://", scheme_readers::readVless, buildOutbound<scheme_readers::readVless>},
    {"vmess://", scheme_readers::readVmess, buildOutbound<scheme_readers::readVmess>},
    {"trojan://", scheme_readers::readTrojan, buildOutbound<scheme_readers::readTrojan>},
    {"ss://", scheme_readers::readShadowsocks, buildOutbound<scheme_readers::readShadowsocks>},
    {"hy2://", scheme_readers::readHysteria2, buildOutbound<scheme_readers::readHysteria2>},
    {"hysteria2://", scheme_readers::readHysteria2, buildOutbound<scheme_readers::readHysteria2>},
    {"openvpn://", scheme_readers::readOpenVpn, buildOutbound<scheme_readers::readOpenVpn>},
};

// Reads a trimmed `line` that lies inside `text`; the outbound is built from the line when
// first used. `knownUtf8` tells that the line was checked already. Every text the outbound
// gets is valid UTF-8 once the line is: the readers cut the line and its decoded payloads
// only at ASCII characters or whole white-space characters, percent- and Base64-decoding
// check their results, and the VMess JSON parser refuses ill-formed strings.
std::optional<ParsedServer> readLine(const std::shared_ptr<const std::string>& text,
                                     std::string_view line, bool knownUtf8) {
  // A record with bytes that are not UTF-8 could be neither stored nor shown.
  if (!knownUtf8 && !isValidUtf8(line)) throw ParseException("the link is not valid UTF-8");
  for (const Scheme& scheme : kSchemes) {
    if (!line.starts_with(scheme.prefix)) continue;
    ParsedServer server = scheme.read(line, nullptr);
    if (!(isValidUtf8(server.remark) && isValidUtf8(server.address)))
      throw ParseException("the link decodes to text that is not valid UTF-8");
    server.outbound = ParsedOutbound(text, line, scheme.build);
    return server;
  }
  return std::nullopt;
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
  std::shared_ptr<const std::string> body;  // the servers build their outbounds from it
  // Lines of a UTF-8 body are UTF-8; only the lines of a body with a bad byte need a check
  // each. Decoding checked a decoded body.
  bool bodyIsUtf8 = false;
  if (decoded) {
    if (decoded->find("://") != std::string::npos || decoded->find('\n') != std::string::npos) {
      body = std::make_shared<const std::string>(std::move(*decoded));
      bodyIsUtf8 = true;
      KORVANTA_PARSER_TRACE("base64-decoded to " << body->size() << "ch");
    }
  } else {
    KORVANTA_PARSER_TRACE("not base64 (" << error << ") -> plain text");
  }
  if (!body) {
    body = std::make_shared<const std::string>(trimmed);
    bodyIsUtf8 = isValidUtf8(*body);
  }
  // At most one server per line, and a link takes more than eight bytes; the caps keep a
  // hostile run of line breaks from reserving much.
  constexpr std::size_t kMostReserved = 1 << 16;
  std::size_t lineCount = 1;
  for (std::size_t at = body->find('\n'); at != std::string::npos && lineCount < kMostReserved;
       at = body->find('\n', at + 1))
    ++lineCount;  // find is memchr: far quicker than std::count over a large body
  result.servers.reserve(std::min(lineCount, body->size() / 8 + 1));

  link_text::forEachLine(*body, [&](std::string_view rawLine) {
    const std::string_view line = link_text::trim(rawLine);
    if (line.empty() || line.front() == '#') return;
    try {
      if (std::optional<ParsedServer> server = readLine(body, line, bodyIsUtf8)) {
        result.servers.push_back(std::move(*server));
      } else {
        ++result.skipped;
        KORVANTA_PARSER_TRACE("parseSingle returned null for: " << headOf(line, 40));
      }
    } catch (const ParseException& e) {
      ++result.skipped;
      countReason(result.reasons, e.message());
      KORVANTA_PARSER_TRACE("skipped (" << e.message() << "): " << headOf(line, 40));
    } catch (const AppException& e) {
      ++result.skipped;
      KORVANTA_PARSER_TRACE("parseSingle threw " << e.className() << ": " << e.what());
    } catch (const std::exception& e) {
      ++result.skipped;
      KORVANTA_PARSER_TRACE("parseSingle threw " << typeid(e).name() << ": " << e.what());
    }
  });

  KORVANTA_PARSER_TRACE("DONE parsed=" << result.servers.size() << " skipped=" << result.skipped
                                       << reasonList(result.reasons)
                                       << "; remarks=" << remarkList(result.servers));
  return result;
}

std::optional<ParsedServer> ProtocolParser::parseSingle(std::string_view line) {
  line = link_text::trim(line);
  const auto text = std::make_shared<const std::string>(line);
  return readLine(text, *text, false);
}

}  // namespace korvanta::app
