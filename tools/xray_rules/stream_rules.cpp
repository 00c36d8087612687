/*
 * Walks one streamSettings object, records refused values in the reader's report and returns the
 * transport and security names that other checks build on. checkStreamSettings resolves those two
 * names first because later steps depend on them: TLS on whether it is in use, REALITY on the
 * transport beneath it, Hysteria on whether it is selected. The name helpers reduce spelling
 * variants to one form and return an empty string for a refused name, which lets later steps avoid
 * a second finding about it. Settings blocks of transports that are not selected are still checked
 * for member types.
 */
#include "tools/xray_rules/stream_rules.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace korvanta::tools {
namespace {

// Takes a copy, so callers keep the configured spelling for their messages. The lambda takes
// unsigned char because std::tolower is undefined for negative char values.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The core accepts transport names case-insensitively and knows a few aliases.
std::optional<std::string> canonicalNetwork(const std::string& name) {
  // Expects lower-case input. "WebSocket", for instance, arrives from checkNetwork as "websocket"
  // and leaves as "ws", the spelling later comparisons use.
  if (name == "tcp" || name == "raw") return "tcp";
  if (name == "xhttp" || name == "splithttp") return "xhttp";
  if (name == "kcp" || name == "mkcp") return "kcp";
  if (name == "ws" || name == "websocket") return "ws";
  if (name == "grpc" || name == "httpupgrade" || name == "hysteria") return name;
  return std::nullopt;
}

std::string checkNetwork(FieldReader& reader, const Field& field) {
  const auto configured = reader.string(field);
  // An absent network means the default, "tcp". One that is present but yields no string returns
  // empty instead, so that later checks do not treat it as a chosen transport.
  if (!configured) return field.present() ? "" : "tcp";
  const std::string name = lowerCase(*configured);
  if (auto network = canonicalNetwork(name)) return *network;
  // Removed transports get their own message naming the replacement, while any other unmatched
  // name, the empty string included, is reported as unknown.
  if (name == "http" || name == "h2" || name == "h3") {
    reader.report().violation(
        field.path, inQuotes(*configured) + " is a removed feature (HTTP transport); use XHTTP");
  } else if (name == "quic") {
    reader.report().violation(
        field.path, inQuotes(*configured) + " is a removed feature (QUIC transport); use XHTTP");
  } else {
    reader.report().violation(field.path, "unknown transport protocol " + inQuotes(*configured));
  }
  return "";
}

std::string checkSecurity(FieldReader& reader, const Field& field) {
  // Folding a missing value into an empty string lets absent, empty and "none" share one result.
  // The configured spelling is kept apart from the lower-case name for the unknown-name message.
  const std::string configured = reader.string(field).value_or("");
  const std::string name = lowerCase(configured);
  if (name.empty() || name == "none") return "none";
  if (name == "tls" || name == "reality") return name;
  if (name == "xtls") {
    reader.report().violation(
        field.path,
        "\"xtls\" is a removed feature (legacy XTLS); use xtls-rprx-vision with TLS "
        "or REALITY");
  } else {
    reader.report().violation(field.path, "unknown security " + inQuotes(configured));
  }
  return "";
}

void checkTlsSettings(FieldReader& reader, const Field& tls, bool inUse) {
  if (reader.object(tls) == nullptr) return;
  reader.string(tls.member("serverName"));
  reader.string(tls.member("fingerprint"));
  reader.stringOrList(tls.member("alpn"));
  const Field insecure = tls.member("allowInsecure");
  // The type of allowInsecure is checked in any case, but true counts as a violation only when the
  // stream's security is "tls". The same block left beside "none" or "reality" passes.
  if (reader.boolean(insecure).value_or(false) && inUse) {
    reader.report().violation(insecure.path,
                              "true is refused (certificate verification cannot be turned off)");
  }
}

// 32 bytes in URL-safe Base64 without padding are exactly 43 characters of that alphabet.
bool isRealityKey(const std::string& text) {
  // 32 bytes are 256 bits. At six bits per character, 42 characters hold 252, so a 43rd is needed
  // for the last four.
  return text.size() == 43 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '_';
         });
}

bool isShortId(const std::string& text) {
  // Two hex digits make one byte, so 16 digits are at most 8 bytes. The empty string passes, which
  // makes an absent shortId valid; "ab" passes and "abc" fails for its odd length.
  return text.size() <= 16 && text.size() % 2 == 0 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// Expects a realitySettings value already known to be an object. Unusable keys, short ids and
// spiderX paths become violations, while names left in tlsSettings become warnings, since they do
// not stop the configuration from loading.
void checkRealityClient(FieldReader& reader, const Field& stream, const Field& reality) {
  RuleReport& report = reader.report();
  // Reading all members up front checks their types even when a later rule does not use them. With
  // value_or(""), absent and empty look the same from here on.
  const auto publicKey = reader.string(reality.member("publicKey")).value_or("");
  const auto password = reader.string(reality.member("password")).value_or("");
  const auto shortId = reader.string(reality.member("shortId")).value_or("");
  const auto spiderX = reader.string(reality.member("spiderX")).value_or("");
  const auto serverName = reader.string(reality.member("serverName")).value_or("");
  const auto fingerprint = reader.string(reality.member("fingerprint")).value_or("");

  // "password" is the newer name of the key and wins when both are set.
  const Field keyField = reality.member(password.empty() ? "publicKey" : "password");
  // The value and keyField must be chosen by the same test, or a malformed key would be reported
  // under the path of the other member.
  const std::string key = password.empty() ? publicKey : password;
  if (key.empty()) {
    report.violation(reality.path, "empty \"publicKey\" (or \"password\")");
  } else if (!isRealityKey(key)) {
    report.violation(keyField.path,
                     "expected 32 bytes in URL-safe Base64 without padding, got " + inQuotes(key));
  }
  if (!isShortId(shortId)) {
    report.violation(reality.member("shortId").path,
                     "expected an even count of at most 16 hex digits, got " + inQuotes(shortId));
  }
  if (!spiderX.empty() && spiderX.front() != '/') {
    report.violation(reality.member("spiderX").path,
                     "must start with \"/\", got " + inQuotes(spiderX));
  }

  // The core reads REALITY's server name and fingerprint only from realitySettings.
  const Field tls = stream.member("tlsSettings");
  // These fields are inspected directly because checkTlsSettings has already passed them through
  // the reader. The is_object and is_string tests therefore skip wrong types silently, and
  // is_string must come before get_ref, which throws on a type mismatch.
  if (tls.present() && tls.value->is_object()) {
    const Field tlsName = tls.member("serverName");
    if (serverName.empty() && tlsName.present() && tlsName.value->is_string() &&
        !tlsName.value->get_ref<const std::string&>().empty()) {
      report.warning(tlsName.path,
                     "ignored with REALITY; the handshake goes out without a server name "
                     "unless realitySettings.serverName is set");
    }
    const Field tlsPrint = tls.member("fingerprint");
    if (fingerprint.empty() && tlsPrint.present() && tlsPrint.value->is_string() &&
        !tlsPrint.value->get_ref<const std::string&>().empty()) {
      report.warning(tlsPrint.path,
                     "ignored with REALITY; realitySettings.fingerprint is used (empty means "
                     "Chrome)");
    }
  }
}

void checkReality(FieldReader& reader, const Field& stream, const std::string& network,
                  StreamSide side) {
  // Needs a canonical, non-empty network, which the caller guarantees. An unsupported transport
  // does not end the check, so faults inside realitySettings are reported in the same run.
  if (network != "tcp" && network != "xhttp" && network != "grpc") {
    reader.report().violation(
        stream.member("security").path,
        "REALITY only supports RAW, XHTTP and gRPC, not " + inQuotes(network));
  }
  const Field reality = stream.member("realitySettings");
  if (!reality.present()) {
    reader.report().violation(reality.path, "missing; REALITY needs it");
    return;
  }
  // The client rules apply to outbound streams. For an inbound one, the settings are just required
  // to be present and an object.
  if (reader.object(reality) != nullptr && side == StreamSide::Outbound) {
    checkRealityClient(reader, stream, reality);
  }
}

// XHTTP settings, and the same keys in their `extra` object: the core decodes `extra` as
// another copy of the settings (keeping path, host and mode from the outer one), so a
// member of the wrong type there refuses the configuration too. Only the outer mode is
// used, so only its value is checked.
void checkXhttpFields(FieldReader& reader, const Field& xhttp, bool outer) {
  reader.string(xhttp.member("path"));
  reader.string(xhttp.member("host"));
  const Field mode = xhttp.member("mode");
  const auto modeName = reader.string(mode);
  // An empty mode is accepted like an absent one. Unlike network names, the mode is compared as
  // written, so "Auto" is reported as unsupported.
  if (outer && modeName && !modeName->empty() && *modeName != "auto" && *modeName != "packet-up" &&
      *modeName != "stream-up" && *modeName != "stream-one") {
    reader.report().violation(mode.path, "unsupported mode " + inQuotes(*modeName));
  }
  reader.stringMap(xhttp.member("headers"));
  reader.boolean(xhttp.member("noGRPCHeader"));
  reader.boolean(xhttp.member("noSSEHeader"));
  reader.object(xhttp.member("xmux"));
  reader.object(xhttp.member("downloadSettings"));
}

// Does not look at the selected network: a wrong type in wsSettings is found even when the stream
// uses grpc.
void checkTransportSettings(FieldReader& reader, const Field& stream) {
  const Field ws = stream.member("wsSettings");
  if (reader.object(ws) != nullptr) {
    reader.string(ws.member("path"));
    reader.string(ws.member("host"));
    reader.stringMap(ws.member("headers"));
  }
  const Field upgrade = stream.member("httpupgradeSettings");
  if (reader.object(upgrade) != nullptr) {
    reader.string(upgrade.member("path"));
    reader.string(upgrade.member("host"));
    reader.stringMap(upgrade.member("headers"));
  }
  // Both spellings are checked independently, so a stream carrying the two blocks has both
  // examined.
  for (const char* key : {"xhttpSettings", "splithttpSettings"}) {
    const Field xhttp = stream.member(key);
    if (reader.object(xhttp) == nullptr) continue;
    checkXhttpFields(reader, xhttp, true);
    const Field extra = xhttp.member("extra");
    if (reader.object(extra) != nullptr) checkXhttpFields(reader, extra, false);
  }
  const Field grpc = stream.member("grpcSettings");
  if (reader.object(grpc) != nullptr) reader.string(grpc.member("serviceName"));
  for (const char* key : {"tcpSettings", "rawSettings", "kcpSettings"}) {
    reader.object(stream.member(key));
  }
  const Field sockopt = stream.member("sockopt");
  if (reader.object(sockopt) != nullptr) reader.string(sockopt.member("interface"));
}

void checkHysteriaSettings(FieldReader& reader, const Field& stream, const std::string& network) {
  const Field hysteria = stream.member("hysteriaSettings");
  // Absence matters just when this transport is selected; under another network the block is
  // optional, yet its member types are still checked if it is there.
  if (network == "hysteria" && !hysteria.present()) {
    reader.report().violation(hysteria.path, "missing; the hysteria transport needs it");
    return;
  }
  if (reader.object(hysteria) == nullptr) return;
  const Field version = hysteria.member("version");
  const auto value = reader.integer(version, INT32_MIN, INT32_MAX);
  // Tells a version of the wrong type from an absent one. The first has no integer to compare, so
  // the version rule is skipped; the second counts as 0 and gives "version != 2 (got 0)".
  const bool typeError = version.present() && !value;
  if (network == "hysteria" && !typeError && value.value_or(0) != 2) {
    reader.report().violation(version.path,
                              "version != 2 (got " + std::to_string(value.value_or(0)) + ")");
  }
  reader.string(hysteria.member("auth"));
}

}  // namespace

StreamSummary checkStreamSettings(FieldReader& reader, const Field& stream, StreamSide side) {
  StreamSummary summary;
  // Without a readable object the defaults stand, so the caller sees plain "tcp" with security
  // "none".
  if (reader.object(stream) == nullptr) return summary;
  summary.network = checkNetwork(reader, stream.member("network"));
  summary.security = checkSecurity(reader, stream.member("security"));
  checkTlsSettings(reader, stream.member("tlsSettings"), summary.security == "tls");
  // An empty network was already refused by checkNetwork; passing it on would add a misleading
  // finding that REALITY does not support "". For other security values, a leftover
  // realitySettings block just has to be an object.
  if (summary.security == "reality" && !summary.network.empty()) {
    checkReality(reader, stream, summary.network, side);
  } else if (summary.security != "reality") {
    reader.object(stream.member("realitySettings"));
  }
  checkTransportSettings(reader, stream);
  checkHysteriaSettings(reader, stream, summary.network);
  return summary;
}

}  // namespace korvanta::tools
