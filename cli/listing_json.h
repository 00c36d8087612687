#pragma once
// The node and subscription listings as JSON for scripts (`nodes`, `ping` and
// `subscription list` with --json): what the text lines show, figures unformatted, never a
// node's credentials or share link, subscription addresses masked.
#include <string>

#include "app/base/core/json.h"
#include "app/base/models/server_node.h"
#include "app/base/models/subscription.h"

namespace korvanta::cli {

// A latency as the listings word it: "42 ms", "超时", "失败"; -1 is "-" in a stored list
// (not measured) and "不可达" right after a measurement.
std::string latencyText(int ms, bool justMeasured);

// id, name, protocol, address, port, subscriptionId, continent, group, selected, latency
// (milliseconds, or null when there is no figure) and latencyText.
app::Json nodeJson(const app::ServerNode& node, bool selected, bool justMeasured = false);

// id, name, url (masked), nodeCount, updatedAt (epoch ms, or null when never refreshed),
// enabled.
app::Json subscriptionJson(const app::Subscription& subscription);

}  // namespace korvanta::cli
