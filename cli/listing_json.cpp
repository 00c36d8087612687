/*
 * Turns one stored node or subscription into a JSON object, and a latency figure into the words
 * that the text listings print too. The functions keep no state and work from their arguments
 * alone. Each object is built from fields named one by one, so a field added to a model stays out
 * of the output until it is added here.
 */
#include "cli/listing_json.h"

#include "app/base/core/user_text.h"
#include "app/base/models/subscription_url_mask.h"
#include "app/base/nodes/server_grouping.h"

namespace korvanta::cli {
namespace {

// The country group the servers screen files the node under, by its display name.
std::string groupOf(const app::ServerNode& node) {
  // Groups a list of just this node, so its group comes from the same function that groups a full
  // list.
  const std::vector<app::CountryGroup> groups =
      app::groupByCountry({node}, app::inferContinent(node.remark));
  return groups.empty() ? std::string() : app::groupDisplayName(groups.front().key);
}

}  // namespace

// Zero counts as a measured figure. Negative values are codes: the two named ones have their own
// words, and what remains depends on whether a measurement has just been made.
std::string latencyText(int ms, bool justMeasured) {
  if (ms >= 0) return std::to_string(ms) + " ms";
  if (ms == app::ServerNode::kLatencyTimedOut) return app::translate("cli", "超时");
  if (ms == app::ServerNode::kLatencyFailed) return app::translate("cli", "失败");
  return justMeasured ? app::translate("cli", "不可达") : "-";
}

// A negative latency becomes null, so a script never takes a code for a figure, while latencyText
// still tells the cases apart: a timed-out node has null and "超时".
app::Json nodeJson(const app::ServerNode& node, bool selected, bool justMeasured) {
  return {{"id", node.id},
          {"name", node.remark},
          {"protocol", std::string(app::name(node.protocol))},
          {"address", node.address},
          {"port", node.port},
          {"subscriptionId", node.subscriptionId},
          {"continent", std::string(app::label(app::inferContinent(node.remark)))},
          {"group", groupOf(node)},
          {"selected", selected},
          {"latency", node.latencyMs >= 0 ? app::Json(node.latencyMs) : app::Json(nullptr)},
          {"latencyText", latencyText(node.latencyMs, justMeasured)}};
}

app::Json subscriptionJson(const app::Subscription& subscription) {
  return {{"id", subscription.id},
          {"name", subscription.name},
          {"url", app::maskSubscriptionUrl(subscription.url)},
          {"nodeCount", subscription.serverCount},
          {"updatedAt", subscription.lastUpdate ? app::Json(app::toEpochMs(*subscription.lastUpdate))
                                                : app::Json(nullptr)},
          {"enabled", subscription.enabled}};
}

}  // namespace korvanta::cli
