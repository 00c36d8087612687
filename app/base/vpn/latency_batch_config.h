#pragma once
// The Xray core configuration for measuring several nodes with one core: each node gets a
// SOCKS inbound of its own on loopback, routed only to that node's outbound, so a request
// sent to the inbound's port crosses exactly that node.
#include <cstddef>
#include <string>
#include <vector>

#include "app/base/core/json.h"

namespace korvanta::app {

struct LatencyBatchEntry {
  Json outbound;  // the node's stored outbound object
  int port = 0;   // the loopback port its inbound listens on
};

// "probe-in-<index>" and "probe-out-<index>": the tags of entry `index`.
std::string latencyInboundTag(std::size_t index);
std::string latencyOutboundTag(std::size_t index);

// Whether the core can carry this outbound in a batch: an object naming a protocol.
bool fitsLatencyBatch(const Json& outbound);

// Inbounds (SOCKS, no authentication, TCP only, listening on 127.0.0.1), the outbounds
// in entry order with their tags replaced, and one routing rule per entry from its inbound
// to its outbound. The log is switched off: the outbounds carry passwords and ids.
// Entries must satisfy fitsLatencyBatch.
Json buildLatencyBatchConfig(const std::vector<LatencyBatchEntry>& entries);

}  // namespace korvanta::app
