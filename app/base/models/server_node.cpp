#include "app/base/models/server_node.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "app/base/models/record_fields.h"

namespace korvanta::app {
namespace {

// FNV-1a, 64 bit: stable across runs and builds, unlike std::hash.
std::uint64_t fnv1a64(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Microseconds since the epoch, strictly increasing within the process: a subscription
// refresh creates many nodes in one loop, often several per microsecond and some on the
// same host, and two nodes must never share an id.
std::int64_t nextIdMicros() {
  static std::atomic<std::int64_t> last{0};
  std::int64_t now = epochMicrosNow();
  std::int64_t previous = last.load();
  std::int64_t issued;
  do {
    issued = now > previous ? now : previous + 1;
  } while (!last.compare_exchange_weak(previous, issued));
  return issued;
}

Json decodeOutbound(const Json& stored) {
  if (stored.is_object()) return stored;
  if (stored.is_string()) {
    Json decoded = Json::parse(stored.get<std::string>());
    if (decoded.is_object()) return decoded;
  }
  throw std::invalid_argument("unrecognised outboundJson encoding");
}

}  // namespace

std::string ServerNode::displayAddress() const {
  // An IPv6 literal in brackets, so the port reads apart from it ("[::1]:443").
  const bool ipv6 = address.find(':') != std::string::npos;
  return (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::string ServerNode::outboundJsonString() const { return outbound.dump(); }

Json ServerNode::toMap() const {
  return Json{{"id", id},
              {"subscriptionId", subscriptionId},
              {"remark", remark},
              {"protocol", std::string(name(protocol))},
              {"address", address},
              {"port", port},
              {"outboundJson", outboundJsonString()},
              {"rawUri", record::orNull(rawUri)},
              {"addedAt", toEpochMs(addedAt)},
              {"latencyMs", latencyMs},
              {"sort", sort}};
}

ServerNode ServerNode::fromMap(const Json& map) {
  const record::Fields fields(map, "ServerNode");
  ServerNode node;
  node.id = fields.requiredString("id");
  node.subscriptionId = fields.requiredString("subscriptionId");
  node.remark = fields.requiredString("remark");
  // Unknown or differently spelled protocol names fall back to vless rather than
  // dropping the node.
  const Json* protocol = fields.find("protocol");
  if (protocol != nullptr && protocol->is_string())
    node.protocol = vpnProtocolFromName(protocol->get<std::string>()).value_or(VpnProtocol::vless);
  node.address = fields.requiredString("address");
  node.port = fields.requiredTruncatedInt("port");
  const Json* outbound = fields.find("outboundJson");
  if (outbound == nullptr) throw std::invalid_argument("unrecognised outboundJson encoding");
  node.outbound = decodeOutbound(*outbound);
  node.rawUri = fields.optionalString("rawUri");
  node.addedAt = fields.requiredEpochMs("addedAt");
  node.latencyMs = fields.optionalInt("latencyMs", kLatencyUnmeasured);
  node.sort = fields.optionalInt("sort", 0);
  return node;
}

ServerNode ServerNode::fromParsed(const ParsedServer& parsed, const std::string& subscriptionId) {
  ServerNode node;
  char id[48];
  std::snprintf(id, sizeof id, "%lld-%llx", static_cast<long long>(nextIdMicros()),
                static_cast<unsigned long long>(fnv1a64(parsed.address)));
  node.id = id;
  node.subscriptionId = subscriptionId;
  node.remark = !parsed.remark.empty()
                    ? parsed.remark
                    : std::string(label(parsed.protocol)) + " - " + parsed.address + ":" +
                          std::to_string(parsed.port);
  node.protocol = parsed.protocol;
  node.address = parsed.address;
  node.port = parsed.port;
  node.outbound = parsed.outbound;
  try {
    node.rawUri = parsed.toUri();
  } catch (const std::exception&) {
    // A link that cannot be exported leaves the node without one; it still connects.
    node.rawUri.reset();
  }
  node.addedAt = DateTime::clock::now();
  return node;
}

}  // namespace korvanta::app
