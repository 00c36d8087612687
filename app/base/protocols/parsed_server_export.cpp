// ParsedServer::toUri: the compact share link stored with every node. It carries what the
// readers need for address, port, credential and remark (VMess and OpenVPN a little more).
// VLESS and Trojan transport and TLS parameters are not written back, except for XHTTP:
// read without them such a link would name a plain TCP node.
#include <stdexcept>
#include <string>

#include "app/base/protocols/link_encoding.h"
#include "app/base/protocols/link_text.h"
#include "app/base/protocols/parsed_server.h"

namespace korvanta::app {

namespace {

using link_encoding::encodeBase64;
using link_encoding::percentEncode;

// Every accessor below is a checked nlohmann one, so an outbound of an unexpected shape
// fails with nlohmann::json::exception instead of reading what is not there.
const std::string& text(const Json& value) { return value.get_ref<const std::string&>(); }

const Json& firstEntry(const Json& settings, const char* listKey) {
  return settings.at(listKey).at(0);
}

// The member `key` when it is present and not null; null otherwise.
const Json* optionalMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string optionalText(const Json& object, const char* key, const char* fallback) {
  const Json* value = optionalMember(object, key);
  return value ? text(*value) : std::string(fallback);
}

// An IPv6 literal goes in brackets, as links carry it.
std::string authority(const ParsedServer& server) {
  const bool ipv6 = server.address.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + server.address + "]" : server.address;
  return host + ":" + std::to_string(server.port);
}

std::string credentialLink(std::string_view scheme, const std::string& credential,
                           const ParsedServer& server) {
  return std::string(scheme) + credential + "@" + authority(server) + "#" +
         percentEncode(server.remark);
}

bool isXhttp(const Json* stream) {
  const Json* network = stream ? optionalMember(*stream, "network") : nullptr;
  return network && *network == "xhttp";
}

// "&key=value" for a text member of `object` that is present.
void appendParam(std::string& query, const char* key, const Json& object, const char* member) {
  if (const Json* value = optionalMember(object, member))
    query += std::string("&") + key + "=" + percentEncode(text(*value));
}

// The query of an XHTTP node's link: its transport and security settings, in the
// parameters the readers take them from.
std::string xhttpQuery(const Json& stream) {
  const Json& xhttp = stream.at("xhttpSettings");
  std::string query = "?type=xhttp";
  appendParam(query, "path", xhttp, "path");
  appendParam(query, "host", xhttp, "host");
  appendParam(query, "mode", xhttp, "mode");
  if (const Json* extra = optionalMember(xhttp, "extra"))
    query += "&extra=" + percentEncode(extra->dump());

  const std::string security = optionalText(stream, "security", "none");
  query += "&security=" + percentEncode(security);
  if (const Json* tls = optionalMember(stream, "tlsSettings")) {
    appendParam(query, "sni", *tls, "serverName");
    appendParam(query, "fp", *tls, "fingerprint");
    if (const Json* alpn = optionalMember(*tls, "alpn")) {
      std::string list;
      for (const Json& name : alpn->get_ref<const Json::array_t&>())
        list += (list.empty() ? "" : ",") + text(name);
      query += "&alpn=" + percentEncode(list);
    }
  }
  if (const Json* reality = optionalMember(stream, "realitySettings")) {
    appendParam(query, "pbk", *reality, "publicKey");
    appendParam(query, "sid", *reality, "shortId");
    // Without "spx" the reader would supply "/".
    query += "&spx=" + percentEncode(optionalText(*reality, "spiderX", ""));
  }
  return query;
}

// The link of a VLESS or Trojan node.
std::string urlLink(std::string_view scheme, const std::string& credential,
                    const ParsedServer& server) {
  const Json* stream = optionalMember(server.outbound, "streamSettings");
  const std::string query = isXhttp(stream) ? xhttpQuery(*stream) : std::string();
  return std::string(scheme) + credential + "@" + authority(server) + query + "#" +
         percentEncode(server.remark);
}

std::string vmessLink(const ParsedServer& server) {
  const Json& user = firstEntry(server.outbound.at("settings"), "vnext").at("users").at(0);
  const Json* stream = optionalMember(server.outbound, "streamSettings");
  const Json* alterId = optionalMember(user, "alterId");
  const Json* network = stream ? optionalMember(*stream, "network") : nullptr;
  const Json* security = stream ? optionalMember(*stream, "security") : nullptr;

  Json payload = Json::object();
  payload["v"] = "2";
  payload["ps"] = server.remark;
  payload["add"] = server.address;
  payload["port"] = server.port;
  payload["id"] = text(user.at("id"));
  payload["aid"] = alterId ? *alterId : Json(0);
  payload["scy"] = "auto";
  payload["net"] = network ? *network : Json("tcp");
  payload["type"] = "none";
  payload["host"] = "";
  payload["path"] = "";
  payload["tls"] = security && *security == "tls" ? "tls" : "";
  if (isXhttp(stream)) {
    const Json& xhttp = stream->at("xhttpSettings");
    payload["host"] = optionalText(xhttp, "host", "");
    payload["path"] = optionalText(xhttp, "path", "");
    if (const Json* mode = optionalMember(xhttp, "mode")) payload["mode"] = text(*mode);
  }
  return "vmess://" + encodeBase64(payload.dump());
}

// A profile written from the descriptor's fields, for descriptors that carry no text.
std::string openVpnProfileFromFields(const Json& settings) {
  const std::string device = optionalText(settings, "devType", "tun");
  std::string profile;
  const auto line = [&profile](std::string_view directive) {
    profile.append(directive).push_back('\n');
  };
  line("client");
  line("dev " + device);
  line("dev-type " + device);
  line("proto " + optionalText(settings, "proto", "udp"));
  line("remote " + text(settings.at("remoteHost")) + " " +
       std::to_string(settings.at("remotePort").get<std::int64_t>()));
  line("resolv-retry infinite");
  line("nobind");
  line("persist-key");
  line("persist-tun");
  line("cipher " + optionalText(settings, "cipher", "AES-256-GCM"));
  line("auth " + optionalText(settings, "auth", "SHA256"));
  line("verb 3");
  line("remote-cert-tls server");

  const auto block = [&](std::string_view name, const std::string& body) {
    line("<" + std::string(name) + ">");
    line(body);
    line("</" + std::string(name) + ">");
  };
  const std::string tlsCrypt = optionalText(settings, "tlsCryptKeyPem", "");
  const std::string tlsAuth = optionalText(settings, "tlsAuthKeyPem", "");
  if (!tlsCrypt.empty()) {
    block("tls-crypt", tlsCrypt);
  } else if (!tlsAuth.empty()) {
    block("tls-auth", tlsAuth);
    line("key-direction 1");
  }
  const std::pair<const char*, const char*> pemBlocks[] = {
      {"ca", "caCertPem"}, {"cert", "clientCertPem"}, {"key", "clientKeyPem"}};
  for (const auto& [name, key] : pemBlocks) {
    const std::string pem = optionalText(settings, key, "");
    if (!pem.empty()) block(name, pem);
  }
  return profile;
}

std::string openVpnLink(const ParsedServer& server) {
  const Json& settings = server.outbound.at("settings");
  const Json* stored = optionalMember(settings, "ovpnText");
  const std::string profile = stored && !link_text::trim(text(*stored)).empty()
                                  ? text(*stored)
                                  : openVpnProfileFromFields(settings);
  return "openvpn://" + encodeBase64(profile) + "#" + percentEncode(server.remark);
}

}  // namespace

std::string ParsedServer::toUri() const {
  switch (protocol) {
    case VpnProtocol::vless: {
      const Json& user = firstEntry(outbound.at("settings"), "vnext").at("users").at(0);
      return urlLink("vless://", text(user.at("id")), *this);
    }
    case VpnProtocol::vmess:
      return vmessLink(*this);
    case VpnProtocol::trojan: {
      const Json& entry = firstEntry(outbound.at("settings"), "servers");
      return urlLink("trojan://", percentEncode(text(entry.at("password"))), *this);
    }
    case VpnProtocol::shadowsocks: {
      const Json& entry = firstEntry(outbound.at("settings"), "servers");
      return credentialLink(
          "ss://", encodeBase64(text(entry.at("method")) + ":" + text(entry.at("password"))),
          *this);
    }
    case VpnProtocol::hysteria2: {
      const Json& auth = outbound.at("streamSettings").at("hysteriaSettings").at("auth");
      return credentialLink("hy2://", percentEncode(text(auth)), *this);
    }
    case VpnProtocol::openvpn:
      return openVpnLink(*this);
  }
  throw std::invalid_argument("ParsedServer has an unknown protocol value");
}

}  // namespace korvanta::app
