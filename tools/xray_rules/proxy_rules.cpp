/*
 * Checks each object entry of the inbound and outbound lists. The lower-cased protocol name is
 * looked up in a table and then selects which settings are read; an unknown one is reported and
 * its individual settings are left unread. Many results are discarded, because the type check
 * inside FieldReader is the purpose of the call. Outbound stream settings are checked before the
 * protocol's own rules, since VLESS, Trojan and Hysteria depend on the resulting security or
 * network. Complaints gather in the reader's report, and a bad entry does not stop the next one.
 */
#include "tools/xray_rules/proxy_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "tools/xray_rules/address_rules.h"
#include "tools/xray_rules/stream_rules.h"

namespace korvanta::tools {
namespace {

// Names in both tables must be lower case, because protocolOf lowers the configured name and
// contains compares exactly.
constexpr std::array<std::string_view, 10> kInboundProtocols{
    "tun",   "socks", "http",   "dokodemo-door", "tunnel",
    "vless", "vmess", "trojan", "shadowsocks",   "mixed"};
constexpr std::array<std::string_view, 12> kOutboundProtocols{
    "freedom",     "blackhole", "dns",   "vless", "vmess",     "trojan",
    "shadowsocks", "hysteria",  "socks", "http",  "wireguard", "loopback"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The core looks protocol names up case-insensitively; a missing name is unknown too.
// Nothing when the name is no string (already reported as a type error).
std::optional<std::string> protocolOf(FieldReader& reader, const Field& entry) {
  const Field field = entry.member("protocol");
  if (field.present() && !field.value->is_string()) {
    reader.string(field);
    return std::nullopt;
  }
  std::string name = reader.string(field).value_or("");
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

template <std::size_t N>
std::optional<std::string> knownProtocol(FieldReader& reader, const Field& entry,
                                         const std::array<std::string_view, N>& known,
                                         std::string_view direction) {
  const auto protocol = protocolOf(reader, entry);
  // protocolOf has already reported a name that is no string, so leaving here avoids a second
  // violation for the same key.
  if (!protocol) return std::nullopt;
  if (!contains(known, *protocol)) {
    reader.report().violation(
        entry.member("protocol").path,
        "unknown " + std::string(direction) + " protocol " + inQuotes(*protocol));
    return std::nullopt;
  }
  return protocol;
}

void checkSniffing(FieldReader& reader, const Field& sniffing) {
  if (reader.object(sniffing) == nullptr) return;
  reader.boolean(sniffing.member("enabled"));
  reader.stringOrList(sniffing.member("destOverride"));
}

void checkTunSettings(FieldReader& reader, const Field& settings) {
  reader.string(settings.member("name"));
  reader.unsignedInteger(settings.member("mtu"));
  const Field gateway = settings.member("gateway");
  if (const auto prefixes = reader.stringList(gateway)) {
    for (std::size_t i = 0; i < prefixes->size(); ++i) {
      // A null list element arrives as an empty string and is reported too, since it has no slash.
      if (!isAddressPrefix((*prefixes)[i])) {
        reader.report().violation(gateway.element(i).path,
                                  "expected \"address/prefix\", got " + inQuotes((*prefixes)[i]));
      }
    }
  }
  reader.stringList(settings.member("dns"));
  reader.string(settings.member("autoOutboundsInterface"));
  reader.stringList(settings.member("autoSystemRoutingTable"));
  reader.unsignedInteger(settings.member("userLevel"));
}

// Protocols without a branch, such as vless or trojan, only have their settings checked for being
// an object. The same holds for the empty name that checkInbounds passes for an unknown protocol.
void checkInboundSettings(FieldReader& reader, const std::string& protocol, const Field& settings) {
  if (reader.object(settings) == nullptr) return;
  if (protocol == "tun") {
    checkTunSettings(reader, settings);
  } else if (protocol == "socks" || protocol == "mixed") {
    reader.string(settings.member("auth"));
    reader.boolean(settings.member("udp"));
    reader.string(settings.member("ip"));
  } else if (protocol == "http") {
    reader.boolean(settings.member("allowTransparent"));
  } else if (protocol == "dokodemo-door" || protocol == "tunnel") {
    reader.string(settings.member("address"));
    reader.port(settings.member("port"));
  }
}

// One server an outbound connects to, and whether its own encryption protects it.
struct ServerEntry {
  Field address;
  bool encrypted = false;
};

// An absent value, an empty one and "none" all count as no encryption.
bool hasEncryption(const std::optional<std::string>& encryption) {
  return encryption && !encryption->empty() && *encryption != "none";
}

void checkUser(FieldReader& reader, const Field& user) {
  reader.string(user.member("id"));
  reader.string(user.member("flow"));
  reader.string(user.member("security"));
  // alterId is limited to 16 bits, so 65536 is reported, while level uses the wider 32-bit
  // default.
  reader.unsignedInteger(user.member("alterId"), UINT16_MAX);
  reader.unsignedInteger(user.member("level"));
}

// VLESS and VMess list servers under "vnext", each with its users; VLESS also takes one
// server written directly into "settings".
std::vector<ServerEntry> vnextServers(FieldReader& reader, const Field& settings) {
  std::vector<ServerEntry> servers;
  const Field vnext = settings.member("vnext");
  // An absent or null "vnext" selects the short form, where settings serves as both server and
  // user. A "vnext" of the wrong type counts as present, so it takes the loop below and gives one
  // type error and no servers.
  if (!vnext.present()) {
    reader.string(settings.member("address"));
    reader.port(settings.member("port"));
    checkUser(reader, settings);
    const auto encryption = reader.string(settings.member("encryption"));
    // Without an address there is no destination to judge, so the short form then yields an empty
    // list.
    if (settings.member("address").present()) {
      servers.push_back({settings.member("address"), hasEncryption(encryption)});
    }
    return servers;
  }
  for (const Field& server : reader.objectList(vnext)) {
    reader.string(server.member("address"));
    reader.port(server.member("port"));
    const auto users = reader.objectList(server.member("users"));
    // A server without users starts as unencrypted, as no user brings encryption. One user without
    // it is enough to make the whole server count as plain, because its address is then open to
    // unencrypted use.
    bool encrypted = !users.empty();
    for (const Field& user : users) {
      checkUser(reader, user);
      encrypted = encrypted && hasEncryption(reader.string(user.member("encryption")));
    }
    servers.push_back({server.member("address"), encrypted});
  }
  return servers;
}

// Trojan and Shadowsocks list servers under "servers", or take one directly in "settings".
std::vector<ServerEntry> plainServers(FieldReader& reader, const Field& settings) {
  std::vector<Field> entries;
  if (settings.member("servers").present()) {
    entries = reader.objectList(settings.member("servers"));
  } else {
    // In the short form settings itself acts as the only entry, so both forms share the loop
    // below.
    entries.push_back(settings);
  }
  std::vector<ServerEntry> servers;
  for (const Field& server : entries) {
    reader.string(server.member("address"));
    reader.port(server.member("port"));
    reader.string(server.member("password"));
    reader.string(server.member("method"));
    reader.unsignedInteger(server.member("level"));
    // These protocols have no "encryption" key that could lift the plain transport rule, so the
    // flag is always false and for Trojan the address alone decides.
    if (server.member("address").present()) servers.push_back({server.member("address"), false});
  }
  return servers;
}

// Without TLS or REALITY the core refuses VLESS and Trojan to anything but the local
// network, unless VLESS brings its own encryption.
void checkPlainTransport(FieldReader& reader, std::string_view label,
                         const std::vector<ServerEntry>& servers, const StreamSummary& stream) {
  // The rule applies only to the exact value "none"; any other security value, an empty one
  // included, ends the check here.
  if (stream.security != "none") return;
  for (const ServerEntry& server : servers) {
    if (server.encrypted || !server.address.value->is_string()) continue;
    const auto& host = server.address.value->get_ref<const std::string&>();
    if (isPrivateAddress(host)) continue;
    reader.report().violation(server.address.path,
                              std::string(label) + " without TLS or REALITY is refused for the " +
                                  "public address " + inQuotes(host));
  }
}

// Runs even when "settings" is missing: member then returns absent fields with full paths, so
// version, address and port are each reported as missing, for example at
// "outbounds[0].settings.version".
void checkHysteria(FieldReader& reader, const Field& outbound, const StreamSummary& stream) {
  RuleReport& report = reader.report();
  const Field settings = outbound.member("settings");
  const Field version = settings.member("version");
  if (!version.present()) {
    report.violation(version.path, "version != 2 (missing)");
  } else if (const auto value = reader.integer(version, INT32_MIN, INT32_MAX);
             value && *value != 2) {
    report.violation(version.path, "version != 2 (got " + std::to_string(*value) + ")");
  }
  const Field address = settings.member("address");
  if (!address.present()) {
    report.violation(address.path, "missing server address");
  } else if (const auto host = reader.string(address); host && host->empty()) {
    report.violation(address.path, "missing server address");
  }
  const Field port = settings.member("port");
  if (!port.present()) {
    report.violation(port.path, "missing server port");
  } else {
    // Unlike FieldReader::port, this accepts no text, so "443" in quotes is a type error for
    // Hysteria.
    reader.unsignedInteger(port, 65535);
  }
  const Field streamField = outbound.member("streamSettings");
  // An empty network or security passes; only a different, non-empty value is a conflict. The two
  // are tested separately, so one outbound can receive both complaints.
  if (!stream.network.empty() && stream.network != "hysteria") {
    report.violation(streamField.member("network").path,
                     "hysteria needs network \"hysteria\", got " + inQuotes(stream.network));
  }
  if (!stream.security.empty() && stream.security != "tls") {
    report.violation(streamField.member("security").path,
                     "hysteria needs TLS, got " + inQuotes(stream.security));
  }
}

void checkDnsOutbound(FieldReader& reader, const Field& settings) {
  for (const Field& rule : reader.objectList(settings.member("rules"))) {
    reader.string(rule.member("qType"));
    reader.string(rule.member("action"));
  }
}

void checkOutbound(FieldReader& reader, const Field& outbound) {
  reader.string(outbound.member("tag"));
  reader.string(outbound.member("sendThrough"));
  const Field settings = outbound.member("settings");
  // This call records a wrong settings type once, whatever the protocol.
  reader.object(settings);
  const Field mux = outbound.member("mux");
  if (reader.object(mux) != nullptr) {
    reader.boolean(mux.member("enabled"));
    reader.integer(mux.member("concurrency"), INT16_MIN, INT16_MAX);
  }
  // Done before the protocol lookup, so an outbound with an unknown protocol still has its stream
  // settings checked.
  const StreamSummary stream =
      checkStreamSettings(reader, outbound.member("streamSettings"), StreamSide::Outbound);

  const auto known = knownProtocol(reader, outbound, kOutboundProtocols, "outbound");
  if (!known) return;
  const std::string& protocol = *known;
  // Tests the type quietly, since calling reader.object again would record the same violation
  // twice.
  const bool settingsAreObject = settings.present() && settings.value->is_object();
  if (protocol == "vless") {
    if (settingsAreObject)
      checkPlainTransport(reader, "VLESS", vnextServers(reader, settings), stream);
  } else if (protocol == "vmess") {
    // The server list is dropped: VMess needs the type checks made while building it, but the
    // plain transport rule is not applied to it. Shadowsocks below is handled the same way.
    if (settingsAreObject) vnextServers(reader, settings);
  } else if (protocol == "trojan") {
    if (settingsAreObject)
      checkPlainTransport(reader, "Trojan", plainServers(reader, settings), stream);
  } else if (protocol == "shadowsocks") {
    if (settingsAreObject) plainServers(reader, settings);
  } else if (protocol == "hysteria") {
    // Called without the object test, because missing settings must be reported for Hysteria.
    checkHysteria(reader, outbound, stream);
  } else if (protocol == "dns") {
    if (settingsAreObject) checkDnsOutbound(reader, settings);
  }
}

}  // namespace

void checkInbounds(FieldReader& reader, const Field& inbounds) {
  for (const Field& inbound : reader.objectList(inbounds)) {
    reader.string(inbound.member("tag"));
    reader.string(inbound.member("listen"));
    reader.port(inbound.member("port"));
    const auto protocol = knownProtocol(reader, inbound, kInboundProtocols, "inbound");
    // An unknown protocol becomes an empty name here instead of ending the pass, so the sniffing
    // and stream settings of that inbound are still checked.
    checkInboundSettings(reader, protocol.value_or(""), inbound.member("settings"));
    checkSniffing(reader, inbound.member("sniffing"));
    checkStreamSettings(reader, inbound.member("streamSettings"), StreamSide::Inbound);
  }
}

void checkOutbounds(FieldReader& reader, const Field& outbounds) {
  for (const Field& outbound : reader.objectList(outbounds)) checkOutbound(reader, outbound);
}

}  // namespace korvanta::tools
