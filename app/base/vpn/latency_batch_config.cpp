/*
 * Builds one core configuration from a list of nodes, tying entry i's inbound, rule and outbound
 * together through tags made from i. fitsLatencyBatch is meant to be applied by the caller
 * beforehand, since the builder does not check its entries.
 */
#include "app/base/vpn/latency_batch_config.h"

namespace korvanta::app {

std::string latencyInboundTag(std::size_t index) { return "probe-in-" + std::to_string(index); }
std::string latencyOutboundTag(std::size_t index) { return "probe-out-" + std::to_string(index); }

bool fitsLatencyBatch(const Json& outbound) {
  if (!outbound.is_object()) return false;
  const auto protocol = outbound.find("protocol");
  // The order of the tests matters: end() must not be dereferenced, and get<std::string>() throws
  // on a value that is not a string.
  return protocol != outbound.end() && protocol->is_string() && !protocol->get<std::string>().empty();
}

Json buildLatencyBatchConfig(const std::vector<LatencyBatchEntry>& entries) {
  Json inbounds = Json::array();
  Json outbounds = Json::array();
  Json rules = Json::array();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string inTag = latencyInboundTag(i);
    const std::string outTag = latencyOutboundTag(i);
    inbounds.push_back(Json{{"tag", inTag},
                            {"protocol", "socks"},
                            {"listen", "127.0.0.1"},
                            {"port", entries[i].port},
                            {"settings", Json{{"auth", "noauth"}, {"udp", false}}}});
    // Works on a copy because the tag is overwritten. Stored tags could repeat between nodes, and
    // the rule finds its outbound by tag, so entry 2 becomes "probe-out-2".
    Json outbound = entries[i].outbound;
    outbound["tag"] = outTag;
    outbounds.push_back(std::move(outbound));
    rules.push_back(Json{{"type", "field"},
                         {"inboundTag", Json::array({inTag})},
                         {"outboundTag", outTag}});
  }
  return Json{{"log", Json{{"loglevel", "none"}}},
              {"inbounds", std::move(inbounds)},
              {"outbounds", std::move(outbounds)},
              {"routing", Json{{"rules", std::move(rules)}}}};
}

}  // namespace korvanta::app
