// vmess://BASE64(JSON) links, the v2rayN shape.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/base/core/app_exception.h"
#include "app/base/core/user_text.h"
#include "app/base/protocols/carried_transports.h"
#include "app/base/protocols/json_build.h"
#include "app/base/protocols/link_encoding.h"
#include "app/base/protocols/scheme_readers.h"
#include "app/base/protocols/vmess_payload.h"

namespace korvanta::app::scheme_readers {

namespace {

using json_build::add;
using Kind = VmessMember::Kind;

constexpr std::string_view kVmessScheme = "vmess://";

const VmessMember* given(const VmessMember& member) { return member.given() ? &member : nullptr; }

const VmessMember* firstGiven(const VmessMember& member, const VmessMember& fallback) {
  return member.given() ? &member : given(fallback);
}

const std::string& requireString(const VmessMember* member, const char* what) {
  if (!member || member->kind != Kind::string)
    throw std::invalid_argument(std::string("vmess field '") + what + "' is not a string");
  return member->text;
}

// The text of a given member (which must then be a string), or `fallback` when not given.
std::string_view stringOr(const VmessMember* member, const char* what, std::string_view fallback) {
  return member && member->given() ? std::string_view(requireString(member, what)) : fallback;
}

// A JSON number truncated toward zero; strings, booleans and absence are type errors.
int requireInteger(const VmessMember* member, const char* what) {
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  const Kind kind = member ? member->kind : Kind::absent;
  if (kind == Kind::integer) {
    if (member->integer >= kMin && member->integer <= kMax) return static_cast<int>(member->integer);
  } else if (kind == Kind::unsignedInteger) {
    if (member->unsignedInteger <= static_cast<std::uint64_t>(kMax))
      return static_cast<int>(member->unsignedInteger);
  } else if (kind == Kind::floating) {
    const double truncated = std::trunc(member->floating);
    if (truncated >= kMin && truncated <= kMax) return static_cast<int>(truncated);
  } else {
    throw std::invalid_argument(std::string("vmess field '") + what + "' is not a number");
  }
  throw std::out_of_range(std::string("vmess field '") + what + "' is out of range");
}

// The checked fields of a VMess link that its outbound is built from.
struct VmessFields {
  std::string_view address;
  int port = 0;
  std::string_view id;
  int alterId = 0;
  std::string_view cipher;
  std::string_view network;
  bool tls = false;
  const std::string* host = nullptr;  // the WebSocket or XHTTP host, when given
  std::string_view path;              // ws or XHTTP path, or gRPC service name
  std::string_view mode;              // XHTTP
  std::string_view serverName;          // with TLS
};

// Only assembles what readVmess has checked; does not throw.
Json vmessOutbound(const VmessFields& f) {
  Json user = json_build::object(4);
  add(user, "id", f.id);
  add(user, "alterId", f.alterId);
  add(user, "security", f.cipher == "auto" ? "auto" : "aes-128-gcm");
  add(user, "level", 0);
  Json server = json_build::object(3);
  add(server, "address", f.address);
  add(server, "port", f.port);
  add(server, "users", json_build::single(std::move(user)));
  Json settings = json_build::object(1);
  add(settings, "vnext", json_build::single(std::move(server)));

  Json stream = json_build::object(4);
  add(stream, "network", f.network);
  if (f.network == "ws") {
    Json headers = json_build::object(1);
    if (f.host) add(headers, "Host", *f.host);
    Json ws = json_build::object(2);
    add(ws, "path", f.path);
    add(ws, "headers", std::move(headers));
    add(stream, "wsSettings", std::move(ws));
  } else if (f.network == "grpc") {
    Json grpc = json_build::object(1);
    add(grpc, "serviceName", f.path);
    add(stream, "grpcSettings", std::move(grpc));
  } else if (f.network == "xhttp") {
    add(stream, "xhttpSettings", carried_transports::xhttpSettings({f.path, f.host, f.mode, {}}));
  }
  add(stream, "security", f.tls ? "tls" : "none");
  if (f.tls) {
    Json tlsSettings = json_build::object(2);
    add(tlsSettings, "serverName", f.serverName);
    add(tlsSettings, "allowInsecure", false);
    add(stream, "tlsSettings", std::move(tlsSettings));
  }

  Json outbound = json_build::object(4);
  add(outbound, "tag", "proxy");
  add(outbound, "protocol", "vmess");
  add(outbound, "settings", std::move(settings));
  add(outbound, "streamSettings", std::move(stream));
  return outbound;
}

}  // namespace

ParsedServer readVmess(std::string_view link, Json* outbound) {
  std::string_view encoded = link.substr(kVmessScheme.size());
  encoded = encoded.substr(0, encoded.find('#'));  // a fragment is not part of the payload
  const auto text = link_encoding::decodeBase64Text(encoded);
  if (!text) throw ParseException(translate("links", "VMess Base64 解析失败"));
  const VmessPayload payload = readVmessPayload(*text);

  VmessFields f;
  const std::string& address = requireString(firstGiven(payload.add, payload.address), "add");
  f.address = address;
  f.port = requireInteger(given(payload.port), "port");
  f.id = requireString(firstGiven(payload.id, payload.uuid), "id");
  f.alterId = payload.aid.given() ? requireInteger(&payload.aid, "aid") : 0;
  const VmessMember* cipherMember = firstGiven(payload.scy, payload.type);
  f.cipher = stringOr(cipherMember, "scy", "auto");
  f.network = stringOr(&payload.net, "net", "tcp");
  carried_transports::requireCarriedNetwork(f.network);
  if (carried_transports::isXhttp(f.network)) f.network = "xhttp";
  // Any JSON value of `tls` stands for its text; only the string "tls" has the text "tls".
  f.tls = payload.tls.kind == Kind::string && payload.tls.text == "tls";
  const std::string_view remark = stringOr(&payload.ps, "ps", "");
  // host, sni and path are copied into the core configuration, so they must be strings
  // where they are used: the core refuses other types there. The checks run in the order
  // the outbound uses them, so a link with several bad members names the same one.
  if (f.network == "ws" || f.network == "xhttp") {
    if (payload.host.given()) f.host = &requireString(&payload.host, "host");
    f.path = stringOr(&payload.path, "path", "/");
  }
  if (f.network == "xhttp") {
    f.mode = stringOr(&payload.mode, "mode", "");
    carried_transports::requireXhttpMode(f.mode);
  } else if (f.network == "grpc") {
    f.path = stringOr(&payload.path, "path", "grpc");
  }
  if (f.tls) f.serverName = stringOr(firstGiven(payload.sni, payload.host), "sni", address);

  if (outbound) *outbound = vmessOutbound(f);
  return ParsedServer{std::string(remark), VpnProtocol::vmess, address, f.port, {}};
}

}  // namespace korvanta::app::scheme_readers
