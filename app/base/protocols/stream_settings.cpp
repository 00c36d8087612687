/*
 * Turns the query of a URL-shaped link into the stream settings of an outbound. The work is split
 * in two: requireCarriedTransport makes the checks that can refuse a link, and buildStreamSettings
 * then assembles JSON from the same network and query, relying on those checks. Settings are
 * layered: the transport's own object first, then TLS, then REALITY on top of TLS.
 */
#include "app/base/protocols/carried_transports.h"
#include "app/base/protocols/json_build.h"
#include "app/base/protocols/scheme_readers.h"

namespace korvanta::app::scheme_readers {

namespace {

using json_build::add;

// Splits at commas and drops empty pieces, so "h2,,http/1.1" gives two entries and "" or "," gives
// an empty array. Pieces are not trimmed.
Json alpnList(std::string_view text) {
  Json list = Json::array();
  std::size_t start = 0;
  // For "h2" the only piece ends at 2 and `start` becomes 3, past the size, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) list.push_back(std::string(text.substr(start, end - start)));
    start = end + 1;
  }
  return list;
}

}  // namespace

// The mode and `extra` are looked at only for XHTTP; on a ws or grpc link they are ignored and
// cannot make it fail.
void requireCarriedTransport(std::string_view network, const link_text::QueryParams& params) {
  carried_transports::requireCarriedNetwork(network);
  if (!carried_transports::isXhttp(network)) return;
  carried_transports::requireXhttpMode(params.valueOr("mode", ""));
  // The result is dropped here; buildStreamSettings reads `extra` again when it needs the value.
  if (const std::string* extra = params.find("extra")) carried_transports::readXhttpExtra(*extra);
}

Json buildStreamSettings(std::string_view network, std::string_view security,
                         const link_text::QueryParams& params,
                         const std::string* defaultServerName) {
  const std::string* sni = params.find("sni");
  // `peer` is consulted only when the query has no `sni`.
  if (!sni) sni = params.find("peer");
  const std::string_view serverName = sni ? std::string_view(*sni) : std::string_view();
  const std::string_view fingerprint = params.valueOr("fp", "");
  const std::string_view publicKey = params.valueOr("pbk", "");
  const std::string_view shortId = params.valueOr("sid", "");
  const std::string_view spiderX = params.valueOr("spx", "/");

  // XTLS was removed from the core; such links still work as plain TLS.
  if (security == "xtls") security = "tls";

  Json stream = json_build::object(5);
  add(stream, "network", carried_transports::isXhttp(network) ? "xhttp" : network);
  add(stream, "security", security);

  // A network without a branch here, such as tcp, gets no settings object of its own.
  if (network == "ws") {
    Json headers = json_build::object(1);
    if (const std::string* host = params.find("host")) add(headers, "Host", *host);
    Json ws = json_build::object(2);
    add(ws, "path", params.valueOr("path", "/"));
    add(ws, "headers", std::move(headers));
    add(stream, "wsSettings", std::move(ws));
  } else if (network == "grpc") {
    // The name comes from `serviceName`, then `path`, then the literal "grpc".
    const std::string* service = params.find("serviceName");
    if (!service) service = params.find("path");
    Json grpc = json_build::object(1);
    add(grpc, "serviceName", service ? std::string_view(*service) : std::string_view("grpc"));
    add(stream, "grpcSettings", std::move(grpc));
  } else if (carried_transports::isXhttp(network)) {
    const std::string* extra = params.find("extra");
    add(stream, "xhttpSettings",
        carried_transports::xhttpSettings(
            {params.valueOr("path", "/"), params.find("host"), params.valueOr("mode", ""),
             extra ? carried_transports::readXhttpExtra(*extra) : Json()}));
  }

  // Runs after the xtls rewrite, so those links go on to get tlsSettings. Any other value, "none"
  // included, ends here.
  if (security != "tls" && security != "reality") return stream;

  // An empty server name counts as missing. VLESS passes no default and so gets a JSON null;
  // Trojan passes a name.
  Json tlsServerName = !serverName.empty() ? Json(serverName)
                       : defaultServerName ? Json(*defaultServerName)
                                           : Json(nullptr);
  Json tls = json_build::object(4);
  // Copied, not moved: the REALITY block below still needs the value.
  add(tls, "serverName", tlsServerName);
  add(tls, "allowInsecure", false);
  if (const std::string* alpn = params.find("alpn")) {
    // An `alpn` of only commas leaves the key out instead of writing an empty array.
    Json list = alpnList(*alpn);
    if (!list.empty()) add(tls, "alpn", std::move(list));
  }
  if (!fingerprint.empty()) add(tls, "fingerprint", fingerprint);
  add(stream, "tlsSettings", std::move(tls));

  if (security == "reality") {
    // The core reads only realitySettings for REALITY: the server name and fingerprint
    // must be repeated there or the handshake goes out without them.
    Json reality = json_build::object(5);
    // Unlike tlsSettings, a null or empty name is left out here. is_string must be tested first,
    // since get_ref throws on a null.
    if (tlsServerName.is_string() && !tlsServerName.get_ref<const std::string&>().empty())
      add(reality, "serverName", std::move(tlsServerName));
    if (!fingerprint.empty()) add(reality, "fingerprint", fingerprint);
    if (!publicKey.empty()) add(reality, "publicKey", publicKey);
    if (!shortId.empty()) add(reality, "shortId", shortId);
    if (!spiderX.empty()) add(reality, "spiderX", spiderX);
    add(stream, "realitySettings", std::move(reality));
  }
  return stream;
}

}  // namespace korvanta::app::scheme_readers
