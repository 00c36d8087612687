/*
 * Checks how many nodes are measured through a single core configuration. Share links are parsed
 * into stored outbounds, each is paired with a loopback port, and buildLatencyBatchConfig has to
 * join every port to its own node by way of inbound, rule and outbound tags. The other tests cover
 * the two steps around that: which outbounds may enter a batch, and how a long list is cut into
 * batches.
 */
#include "app/base/vpn/latency_batch_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/base/nodes/batch_ranges.h"
#include "app/base/protocols/protocol_parser.h"
#include "tools/xray_rules/xray_config_rules.h"

namespace korvanta::app {
namespace {

// Outbounds as the parser stores them, all tagged "proxy": one per protocol, and two of
// the same protocol so that a mix-up between equal shapes would show.
std::vector<Json> storedOutbounds() {
  const char* links[] = {
      "vless://3f1c2a4e-8b7d-4e21-9c55-0a6d7e8f9b10@203.0.113.5:443?type=ws&security=tls&sni=a.example&path=%2Fws#a",
      "trojan://secret@198.51.100.7:443?sni=b.example#b",
      "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwYXNz@192.0.2.9:8388#c",
      "trojan://other@198.51.100.8:8443?sni=d.example#d",
      "hysteria2://pw@203.0.113.10:443?sni=e.example#e",
  };
  std::vector<Json> outbounds;
  for (const char* link : links) {
    const auto parsed = ProtocolParser::parseSingle(link);
    // A link that does not parse is reported by its text and the loop goes on, so one run names
    // every bad link. The list is then short, and the caller's size assertion stops the test
    // before nodes are paired with ports.
    if (!parsed) ADD_FAILURE() << "not parsed: " << link;
    else outbounds.push_back(parsed->outbound);
  }
  return outbounds;
}

TEST(LatencyBatchConfig, EachLoopbackInboundLeadsToItsOwnNodeAndTheCoreAcceptsIt) {
  const std::vector<Json> outbounds = storedOutbounds();
  ASSERT_EQ(outbounds.size(), 5u);
  std::vector<LatencyBatchEntry> entries;
  // Ports run 20000, 20007, 20014 and so on. The gaps matter: a builder that counted up from the
  // first port instead of using each entry's own would fail the lookup below.
  for (std::size_t i = 0; i < outbounds.size(); ++i)
    entries.push_back({outbounds[i], static_cast<int>(20000 + 7 * i)});
  const Json config = buildLatencyBatchConfig(entries);

  // Checked as the text the core reads from its file.
  EXPECT_THAT(tools::xrayConfigViolations(config.dump()), ::testing::IsEmpty()) << config.dump(2);
  EXPECT_EQ(config["log"]["loglevel"], "none");
  ASSERT_EQ(config["inbounds"].size(), entries.size());
  ASSERT_EQ(config["outbounds"].size(), entries.size());
  ASSERT_EQ(config["routing"]["rules"].size(), entries.size());

  // Follow each port through its inbound and rule to an outbound: it must be that
  // entry's node, unchanged but for its tag.
  std::set<std::string> outboundTags;
  for (const Json& outbound : config["outbounds"]) outboundTags.insert(outbound["tag"]);
  EXPECT_EQ(outboundTags.size(), entries.size()) << "outbound tags must be distinct";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const Json* inbound = nullptr;
    for (const Json& candidate : config["inbounds"])
      if (candidate["port"] == entries[i].port) inbound = &candidate;
    ASSERT_NE(inbound, nullptr);
    EXPECT_EQ((*inbound)["listen"], "127.0.0.1");
    EXPECT_EQ((*inbound)["protocol"], "socks");
    EXPECT_EQ((*inbound)["settings"]["auth"], "noauth");
    // All matching rules are collected, not just the first, so a second rule for the same inbound
    // fails the size check. Comparing with a one-element array also leaves out a rule that lists
    // several inbounds.
    std::vector<std::string> targets;
    for (const Json& rule : config["routing"]["rules"])
      if (rule["inboundTag"] == Json::array({(*inbound)["tag"]})) targets.push_back(rule["outboundTag"]);
    ASSERT_EQ(targets.size(), 1u);
    const Json* outbound = nullptr;
    for (const Json& candidate : config["outbounds"])
      if (candidate["tag"] == targets.front()) outbound = &candidate;
    ASSERT_NE(outbound, nullptr);
    // Tags must differ within the batch, while every stored outbound is tagged "proxy". Putting
    // that tag back on a copy lets the whole object be compared, so a change to any other field
    // shows up.
    Json untagged = *outbound;
    untagged["tag"] = "proxy";
    EXPECT_EQ(untagged, entries[i].outbound);
  }
}

TEST(LatencyBatchConfig, OnlyAnObjectNamingAProtocolFitsABatch) {
  // An outbound fits when it is an object whose protocol is a non-empty string. An array holding a
  // valid outbound is refused, not unpacked.
  const struct {
    const char* name;
    Json outbound;
    bool fits;
  } cases[] = {
      {"outbound", Json{{"protocol", "vless"}, {"settings", Json::object()}}, true},
      {"openvpn descriptor", Json{{"profile", "client\nremote a 1194"}}, false},
      {"empty protocol", Json{{"protocol", ""}}, false},
      {"protocol not a string", Json{{"protocol", 5}}, false},
      {"array", Json::array({Json{{"protocol", "vless"}}}), false},
      {"text", Json("vless"), false},
      {"null", Json(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(fitsLatencyBatch(c.outbound), c.fits) << c.name;
}

TEST(BatchRanges, CoverTheListInOrderWithinTheLimit) {
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  // Ranges are half-open, start included and end not: 130 items by 64 give 0 to 64, 64 to 128 and
  // a last range of two. An empty list gives no range at all, and a limit of 0 acts as 1, so the
  // ranges still advance.
  const struct {
    std::size_t count, limit;
    Ranges expected;
  } cases[] = {
      {0, 64, {}},
      {1, 64, {{0, 1}}},
      {64, 64, {{0, 64}}},
      {65, 64, {{0, 64}, {64, 65}}},
      {130, 64, {{0, 64}, {64, 128}, {128, 130}}},
      {3, 0, {{0, 1}, {1, 2}, {2, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " by " + std::to_string(c.limit));
    EXPECT_EQ(batchRanges(c.count, c.limit), c.expected);
  }
}

}  // namespace
}  // namespace korvanta::app
