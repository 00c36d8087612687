#pragma once
// One connectable proxy endpoint as the app keeps it, stored as an object in the
// "servers" array.
#include <optional>
#include <string>

#include "app/base/core/date_time.h"
#include "app/base/core/json.h"
#include "app/base/protocols/parsed_server.h"
#include "app/base/vpn/vpn_protocol.h"

namespace korvanta::app {

struct ServerNode {
  static constexpr int kLatencyUnmeasured = -1;
  // A measurement through the node whose answer did not come in time.
  static constexpr int kLatencyTimedOut = -2;
  // A measurement through the node that failed otherwise (refused, closed, no core).
  static constexpr int kLatencyFailed = -3;

  std::string id;
  std::string subscriptionId;
  std::string remark;
  VpnProtocol protocol = VpnProtocol::vless;
  std::string address;
  int port = 0;
  Json outbound = Json::object();     // the core outbound object (or OpenVPN descriptor)
  std::optional<std::string> rawUri;  // the node's share link
  DateTime addedAt{};
  // Milliseconds; -1: not measured or unreachable, -2 and -3 as above.
  int latencyMs = kLatencyUnmeasured;
  int sort = 0;

  // "address:port" ("[address]:port" for IPv6); shown and searched by the servers screen
  // and printed by the CLI.
  std::string displayAddress() const;
  // The JSON text of `outbound` (what the stored "outboundJson" holds).
  std::string outboundJsonString() const;

  // Keys in stored order: id, subscriptionId, remark, protocol, address, port,
  // outboundJson, rawUri (null when absent), addedAt, latencyMs, sort.
  Json toMap() const;

  // Throws (std::invalid_argument, std::out_of_range or nlohmann::json::exception) on a
  // malformed record. "outboundJson" may be a nested object or its JSON text.
  static ServerNode fromMap(const Json& map);

  // A new node from a parsed share link: fresh time-based id, remark fallback
  // "<label> - <address>:<port>", rawUri from the link export, latency -1, sort 0.
  // Never throws for an ordinary parser result (a link that cannot be exported leaves
  // rawUri absent).
  static ServerNode fromParsed(const ParsedServer& parsed, const std::string& subscriptionId);

  // Field-by-field equality. Screens and repositories identify nodes by `id` alone.
  friend bool operator==(const ServerNode&, const ServerNode&) = default;
};

}  // namespace korvanta::app
