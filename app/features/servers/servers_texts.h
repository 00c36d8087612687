#pragma once
// The servers screen's text and colour rules: latency badges, protocol icons, search
// matching, the entitlement banner, the empty states and the reload notice.
#include <QString>
#include <exception>
#include <optional>

#include "app/base/models/server_node.h"
#include "app/base/models/user_profile.h"
#include "app/base/vpn/vpn_protocol.h"

namespace korvanta::app::servers {

struct LatencyBadge {
  QString text;   // empty: no badge
  QString color;  // "#RRGGBB"; empty without a badge
};
// Milliseconds by colour band; "超时" and "失败" for a measurement through the node that
// timed out or failed; no badge for a node not measured or not reachable by TCP.
LatencyBadge latencyBadge(int latencyMs);

// A Material icon ligature.
QString protocolIcon(VpnProtocol protocol);

// True when the trimmed, lower-cased query is empty or found in the node's remark,
// address or "address:port".
bool matchesQuery(const ServerNode& node, const QString& query);

// Empty when the profile may connect.
QString entitlementText(const UserProfile& profile);

struct EmptyStateText {
  QString title;
  QString text;
  bool busy = false;
};
EmptyStateText emptyState(bool anyNodes, bool reloading, bool signedIn);

// The notice after asking the operator for the nodes again. `error` is what the account
// holder kept from a failed attempt (null when nothing was kept).
struct ReloadNotice {
  QString text;
  int durationMs = 4000;
};
ReloadNotice reloadNotice(bool succeeded, int nodeCount, std::exception_ptr error);

}  // namespace korvanta::app::servers
