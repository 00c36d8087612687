// Readers of the URL-shaped links: vless://, trojan://, ss:// and hy2:// / hysteria2://.
#include <stdexcept>

#include "app/base/core/app_exception.h"
#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"
#include "app/base/protocols/json_build.h"
#include "app/base/protocols/link_anatomy.h"
#include "app/base/protocols/link_encoding.h"
#include "app/base/protocols/scheme_readers.h"

namespace korvanta::app::scheme_readers {

namespace {

using json_build::add;
using link_anatomy::HostPort;
using link_anatomy::LinkParts;

// The readers cut these lengths off without comparing the text, relying on readLine having matched
// the prefix.
constexpr std::string_view kVlessScheme = "vless://";
constexpr std::string_view kTrojanScheme = "trojan://";
constexpr std::string_view kShadowsocksScheme = "ss://";

// `memberCount` covers the two members added here plus those the caller adds: VLESS passes 5 for
// tag, protocol, settings, streamSettings and mux.
Json outboundHead(std::string_view protocol, std::size_t memberCount) {
  Json outbound = json_build::object(memberCount);
  add(outbound, "tag", "proxy");
  add(outbound, "protocol", protocol);
  return outbound;
}

// Wraps the entry as a list of one under `listKey`: {"vnext": [entry]} for VLESS, {"servers":
// [entry]} for Trojan and Shadowsocks.
Json singleServerSettings(std::string_view listKey, Json entry) {
  Json settings = json_build::object(1);
  add(settings, listKey, json_build::single(std::move(entry)));
  return settings;
}

// Callers move `hostPort` and the remark in, so this has to come after the outbound is built from
// them. The outbound stays empty here; readLine sets it.
ParsedServer makeServer(std::string remark, VpnProtocol protocol, HostPort hostPort) {
  return ParsedServer{std::move(remark), protocol, std::move(hostPort.address), hostPort.port,
                      {}};
}

// The program name of a plugin parameter ("obfs-local;obfs=http" names obfs-local). A
// value with a bad escape is named as written: the link is refused either way.
std::string pluginName(std::string_view value) {
  std::string name;
  try {
    name = link_encoding::percentDecode(value, true);
  } catch (const std::invalid_argument&) {
    name = std::string(value);
  }
  // Cut after decoding, because the ';' may itself be escaped as %3B. Without a ';' find gives
  // npos and the whole name is kept.
  return name.substr(0, name.find(';'));
}

// SIP002 plugins (obfs-local, v2ray-plugin, …) run as separate programs in front of the
// server; the core has none of them, so a node without its plugin could never connect.
// `afterAt` is the link after its last "@" (the whole link without one); a query follows
// the authority or the Base64 there. An empty `plugin=` names no plugin.
void requireNoPlugin(std::string_view afterAt) {
  const std::size_t question = afterAt.find('?');
  if (question == std::string_view::npos) return;
  std::string_view query = afterAt.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    // A piece without '=' is all key: substr(0, npos) keeps it whole and its value is empty, so a
    // bare "plugin" refuses nothing.
    const std::size_t equals = piece.find('=');
    const std::string_view value = equals == std::string_view::npos ? "" : piece.substr(equals + 1);
    if (piece.substr(0, equals) == "plugin" && !value.empty())
      throw ParseException(
          fillArgs(translate("links", "不支持的 Shadowsocks 插件 %1（Xray 内核无法承载）"),
                   {pluginName(value)}));
    // Needed for the last piece: npos + 1 wraps to 0, so the next substr would return the same
    // query and the loop would never end.
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
}

// The outbound builders below only assemble what their reader has checked; they do not
// throw.

Json vlessOutbound(const LinkParts& parts, const HostPort& hostPort) {
  // Dereferences parts.userPart without a test; readVless has already refused links that lack it.
  const auto& params = parts.params;
  Json user = json_build::object(4);
  add(user, "id", *parts.userPart);  // the id is taken as written, not percent-decoded
  add(user, "encryption", params.valueOr("encryption", "none"));
  add(user, "flow", params.valueOr("flow", ""));
  add(user, "level", 0);
  Json server = json_build::object(3);
  add(server, "address", hostPort.address);
  add(server, "port", hostPort.port);
  add(server, "users", json_build::single(std::move(user)));

  Json mux = json_build::object(2);
  add(mux, "enabled", false);
  add(mux, "concurrency", 8);

  Json outbound = outboundHead("vless", 5);
  add(outbound, "settings", singleServerSettings("vnext", std::move(server)));
  // The null default means a TLS link without a server name gets a JSON null there, not the
  // server's address.
  add(outbound, "streamSettings",
      buildStreamSettings(params.valueOr("type", "tcp"), params.valueOr("security", "none"),
                          params, nullptr));
  add(outbound, "mux", std::move(mux));
  return outbound;
}

// `password` arrives percent-decoded; readTrojan does that before the call so that a bad escape
// fails even when no outbound is wanted.
Json trojanOutbound(const LinkParts& parts, const HostPort& hostPort, std::string password) {
  const auto& params = parts.params;
  Json server = json_build::object(4);
  add(server, "address", hostPort.address);
  add(server, "port", hostPort.port);
  add(server, "password", std::move(password));
  add(server, "level", 0);

  // Trojan is always TLS: the link's own `security` is not consulted.
  const std::string* sni = params.find("sni");
  // Both choices are strings owned by the caller's arguments, so the reference and the pointer
  // passed on stay valid. Without an `sni`, buildStreamSettings still tries `peer` before it falls
  // back to this address.
  const std::string& defaultServerName = sni ? *sni : hostPort.address;
  Json outbound = outboundHead("trojan", 4);
  add(outbound, "settings", singleServerSettings("servers", std::move(server)));
  add(outbound, "streamSettings",
      buildStreamSettings(params.valueOr("type", "tcp"), "tls", params, &defaultServerName));
  return outbound;
}

// The stream is fixed to plain tcp without TLS; nothing from the link's query reaches the
// outbound.
Json shadowsocksOutbound(const HostPort& hostPort, std::string_view method,
                         std::string_view password) {
  Json server = json_build::object(5);
  add(server, "address", hostPort.address);
  add(server, "port", hostPort.port);
  add(server, "method", method);
  add(server, "password", password);
  add(server, "level", 0);
  Json stream = json_build::object(2);
  add(stream, "network", "tcp");
  add(stream, "security", "none");

  Json outbound = outboundHead("shadowsocks", 4);
  add(outbound, "settings", singleServerSettings("servers", std::move(server)));
  add(outbound, "streamSettings", std::move(stream));
  return outbound;
}

// Only `sni` is taken from the query; other parameters have no effect. The address and port sit
// directly in the settings, not in a list of servers as for the other protocols here.
Json hysteria2Outbound(const LinkParts& parts, const HostPort& hostPort, std::string password) {
  const std::string* sni = parts.params.find("sni");
  // The core speaks Hysteria 2 as protocol "hysteria" version 2 with the password in the
  // transport settings; TLS is mandatory.
  Json settings = json_build::object(3);
  add(settings, "version", 2);
  add(settings, "address", hostPort.address);
  add(settings, "port", hostPort.port);
  Json hysteria = json_build::object(2);
  add(hysteria, "version", 2);
  add(hysteria, "auth", std::move(password));
  Json tls = json_build::object(2);
  add(tls, "serverName", sni ? *sni : hostPort.address);
  add(tls, "allowInsecure", false);
  Json stream = json_build::object(4);
  add(stream, "network", "hysteria");
  add(stream, "hysteriaSettings", std::move(hysteria));
  add(stream, "security", "tls");
  add(stream, "tlsSettings", std::move(tls));

  Json outbound = outboundHead("hysteria", 4);
  add(outbound, "settings", std::move(settings));
  add(outbound, "streamSettings", std::move(stream));
  return outbound;
}

}  // namespace

// Every check runs before `outbound` is looked at, so a link is refused alike with or without it.
// A new check belongs above that line, not in vlessOutbound.
ParsedServer readVless(std::string_view link, Json* outbound) {
  auto parts = link_anatomy::splitLink(link.substr(kVlessScheme.size()));
  if (!parts.userPart) throw ParseException(translate("links", "VLESS URI 格式错误"));
  HostPort hostPort = link_anatomy::splitHostPort(parts.hostPart, 443);
  requireCarriedTransport(parts.params.valueOr("type", "tcp"), parts.params);
  if (outbound) *outbound = vlessOutbound(parts, hostPort);
  return makeServer(std::move(parts.remark), VpnProtocol::vless, std::move(hostPort));
}

ParsedServer readTrojan(std::string_view link, Json* outbound) {
  auto parts = link_anatomy::splitLink(link.substr(kTrojanScheme.size()));
  // Not a ParseException, so parseSubscriptionCounted counts the line as skipped but lists no
  // reason for it.
  if (!parts.userPart) throw std::out_of_range("trojan link has no '@'");
  // Decoded even when no outbound is wanted: a bad escape must fail the link in both cases.
  std::string password = link_encoding::percentDecode(*parts.userPart, false);
  HostPort hostPort = link_anatomy::splitHostPort(parts.hostPart, 443);
  requireCarriedTransport(parts.params.valueOr("type", "tcp"), parts.params);
  if (outbound) *outbound = trojanOutbound(parts, hostPort, std::move(password));
  return makeServer(std::move(parts.remark), VpnProtocol::trojan, std::move(hostPort));
}

// Accepts two shapes: credential@host:port, with the credential in Base64 or plain, and one Base64
// block that holds "method:password@host:port". Both branches end with `credential` and `hostPart`
// set, and the rest is shared.
ParsedServer readShadowsocks(std::string_view link, Json* outbound) {
  auto [remark, rest] = link_anatomy::splitFragment(link.substr(kShadowsocksScheme.size()));

  std::string credential;
  std::string wholeLink;  // owns the decoded whole-link form; hostPart may point into it
  std::string_view hostPart;
  // The last '@' separates the host, so a plain password may contain one: "m:p@q@host:1" splits
  // into "m:p@q" and "host:1".
  const std::size_t at = rest.rfind('@');
  // Comes before any decoding, so a link with a plugin is refused with the plugin's name even if
  // its credential is malformed too.
  requireNoPlugin(at == std::string_view::npos ? rest : rest.substr(at + 1));
  if (at != std::string_view::npos) {
    const std::string_view encoded = rest.substr(0, at);
    hostPart = rest.substr(at + 1);
    // Base64 is tried first; only when that gives nothing is the text percent-decoded as it
    // stands.
    if (auto decoded = link_encoding::decodeBase64Text(encoded))
      credential = std::move(*decoded);
    else
      credential = link_encoding::percentDecode(encoded, false);  // plain "method:password"
  } else {
    auto decoded = link_encoding::decodeBase64Text(rest);
    // Failed decoding and a decoded text without '@' both end up as npos, so the one test below
    // covers both and `decoded` holds a value after it.
    const std::size_t innerAt = decoded ? decoded->rfind('@') : std::string::npos;
    if (innerAt == std::string::npos) throw ParseException(translate("links", "SS URI 格式错误"));
    // Must precede the view taken below: `decoded` dies with this block, while `hostPart` is read
    // after it.
    wholeLink = std::move(*decoded);
    credential = wholeLink.substr(0, innerAt);
    hostPart = std::string_view(wholeLink).substr(innerAt + 1);
  }

  // The first ':' ends the method, so a password may contain more of them: "m:a:b" gives method
  // "m" and password "a:b".
  const std::size_t colon = credential.find(':');
  if (colon == std::string::npos)
    throw std::out_of_range("shadowsocks credential has no ':' between method and password");
  HostPort hostPort = link_anatomy::splitHostPort(hostPart, 8388);
  if (outbound) {
    const std::string_view method = std::string_view(credential).substr(0, colon);
    const std::string_view password = std::string_view(credential).substr(colon + 1);
    *outbound = shadowsocksOutbound(hostPort, method, password);
  }
  return makeServer(std::move(remark), VpnProtocol::shadowsocks, std::move(hostPort));
}

ParsedServer readHysteria2(std::string_view link, Json* outbound) {
  auto parts = link_anatomy::splitLink(link.substr(link.find("://") + 3));
  if (!parts.userPart) throw std::out_of_range("hysteria2 link has no '@'");
  std::string password = link_encoding::percentDecode(*parts.userPart, false);
  HostPort hostPort = link_anatomy::splitHostPort(parts.hostPart, 443);
  // No requireCarriedTransport before this: the outbound's network is always "hysteria", whatever
  // `type` the query gives.
  if (outbound) *outbound = hysteria2Outbound(parts, hostPort, std::move(password));
  return makeServer(std::move(parts.remark), VpnProtocol::hysteria2, std::move(hostPort));
}

}  // namespace korvanta::app::scheme_readers
