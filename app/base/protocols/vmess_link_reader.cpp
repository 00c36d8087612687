// vmess://BASE64(JSON) links, the v2rayN shape.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/base/core/app_exception.h"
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

}  // namespace

ParsedServer readVmess(std::string_view link) {
  std::string_view encoded = link.substr(kVmessScheme.size());
  encoded = encoded.substr(0, encoded.find('#'));  // a fragment is not part of the payload
  const auto text = link_encoding::decodeBase64Text(encoded);
  if (!text) throw ParseException("VMess Base64 解析失败");
  const VmessPayload payload = readVmessPayload(*text);

  const std::string& address = requireString(firstGiven(payload.add, payload.address), "add");
  const int port = requireInteger(given(payload.port), "port");
  const std::string& id = requireString(firstGiven(payload.id, payload.uuid), "id");
  const int alterId = payload.aid.given() ? requireInteger(&payload.aid, "aid") : 0;
  const VmessMember* cipherMember = firstGiven(payload.scy, payload.type);
  const std::string_view cipher = stringOr(cipherMember, "scy", "auto");
  const std::string_view network = stringOr(&payload.net, "net", "tcp");
  // Any JSON value of `tls` stands for its text; only the string "tls" has the text "tls".
  const bool tls = payload.tls.kind == Kind::string && payload.tls.text == "tls";
  const std::string_view remark = stringOr(&payload.ps, "ps", "");
  // host, sni and path are copied into the core configuration, so they must be strings
  // where they are used: the core refuses other types there.

  Json user = json_build::object(4);
  add(user, "id", id);
  add(user, "alterId", alterId);
  add(user, "security", cipher == "auto" ? "auto" : "aes-128-gcm");
  add(user, "level", 0);
  Json server = json_build::object(3);
  add(server, "address", address);
  add(server, "port", port);
  add(server, "users", json_build::single(std::move(user)));
  Json settings = json_build::object(1);
  add(settings, "vnext", json_build::single(std::move(server)));

  Json stream = json_build::object(4);
  add(stream, "network", network);
  if (network == "ws") {
    Json headers = json_build::object(1);
    if (payload.host.given()) add(headers, "Host", requireString(&payload.host, "host"));
    Json ws = json_build::object(2);
    add(ws, "path", stringOr(&payload.path, "path", "/"));
    add(ws, "headers", std::move(headers));
    add(stream, "wsSettings", std::move(ws));
  } else if (network == "grpc") {
    Json grpc = json_build::object(1);
    add(grpc, "serviceName", stringOr(&payload.path, "path", "grpc"));
    add(stream, "grpcSettings", std::move(grpc));
  }
  add(stream, "security", tls ? "tls" : "none");
  if (tls) {
    const VmessMember* serverName = firstGiven(payload.sni, payload.host);
    Json tlsSettings = json_build::object(2);
    add(tlsSettings, "serverName", stringOr(serverName, "sni", address));
    add(tlsSettings, "allowInsecure", false);
    add(stream, "tlsSettings", std::move(tlsSettings));
  }

  Json outbound = json_build::object(4);
  add(outbound, "tag", "proxy");
  add(outbound, "protocol", "vmess");
  add(outbound, "settings", std::move(settings));
  add(outbound, "streamSettings", std::move(stream));
  return ParsedServer{std::string(remark), VpnProtocol::vmess, address, port,
                      std::move(outbound)};
}

}  // namespace korvanta::app::scheme_readers
