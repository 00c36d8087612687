#include "app/base/models/server_node.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <string>

namespace korvanta::app {
namespace {

Json trojanOutbound() {
  return Json::parse(R"({"tag":"proxy","protocol":"trojan",
    "settings":{"servers":[{"address":"10.0.0.5","port":443,"password":"secret"}]},
    "streamSettings":{"network":"tcp","security":"tls",
                      "tlsSettings":{"serverName":"example.com","allowInsecure":false}}})");
}

ParsedServer trojanServer(std::string remark = "") {
  ParsedServer parsed;
  parsed.remark = std::move(remark);
  parsed.protocol = VpnProtocol::trojan;
  parsed.address = "10.0.0.5";
  parsed.port = 443;
  parsed.outbound = trojanOutbound();
  return parsed;
}

// A complete stored record as the node list holds it.
Json storedNode() {
  return Json{{"id", "1700000000000000-abc"},
              {"subscriptionId", "sub-1"},
              {"remark", "Tokyo 01"},
              {"protocol", "trojan"},
              {"address", "10.0.0.5"},
              {"port", 443},
              {"outboundJson", trojanOutbound().dump()},
              {"rawUri", "trojan://secret@10.0.0.5:443#Tokyo%2001"},
              {"addedAt", 1700000000123},
              {"latencyMs", 88},
              {"sort", 0}};
}

std::string hashPart(const std::string& id) { return id.substr(id.find('-') + 1); }

TEST(ServerNodeFromParsed, FillsANewNodeFromTheParsedLink) {
  const DateTime before = DateTime::clock::now();
  const ServerNode node = ServerNode::fromParsed(trojanServer(), "sub-1");
  const DateTime after = DateTime::clock::now();

  EXPECT_EQ(node.remark, "Trojan - 10.0.0.5:443");
  EXPECT_EQ(node.subscriptionId, "sub-1");
  EXPECT_EQ(node.protocol, VpnProtocol::trojan);
  EXPECT_EQ(node.address, "10.0.0.5");
  EXPECT_EQ(node.port, 443);
  EXPECT_EQ(node.outbound, trojanOutbound());
  EXPECT_EQ(node.latencyMs, -1);
  EXPECT_EQ(node.sort, 0);
  EXPECT_GE(node.addedAt, before);
  EXPECT_LE(node.addedAt, after);
  EXPECT_TRUE(std::regex_match(node.id, std::regex("[0-9]+-[0-9a-f]+"))) << node.id;
}

TEST(ServerNodeFromParsed, KeepsAGivenRemark) {
  EXPECT_EQ(ServerNode::fromParsed(trojanServer("东京 01"), "s").remark, "东京 01");
}

TEST(ServerNodeFromParsed, RawUriIsTheExportedLinkOrAbsentWhenExportFails) {
  for (const Json& outbound : {trojanOutbound(), Json::object(), Json()}) {
    SCOPED_TRACE(outbound.dump());
    ParsedServer parsed = trojanServer();
    parsed.outbound = outbound;
    std::optional<std::string> expected;
    try {
      expected = parsed.toUri();
    } catch (const std::exception&) {
    }
    ServerNode node;
    ASSERT_NO_THROW(node = ServerNode::fromParsed(parsed, "s"));
    EXPECT_EQ(node.rawUri, expected);
  }
}

TEST(ServerNodeFromParsed, IdsAreUniqueEvenForOneAddressInATightLoop) {
  // A subscription often lists several ports of one host; a refresh creates them all within
  // the same microsecond.
  std::set<std::string> ids;
  for (int i = 0; i < 2000; ++i) ids.insert(ServerNode::fromParsed(trojanServer(), "s").id);
  EXPECT_EQ(ids.size(), 2000u);
}

TEST(ServerNodeFromParsed, IdHashDependsOnTheAddressOnly) {
  ParsedServer other = trojanServer();
  other.address = "10.0.0.6";
  ParsedServer otherPort = trojanServer();
  otherPort.port = 8443;
  const std::string a = hashPart(ServerNode::fromParsed(trojanServer(), "s").id);
  EXPECT_EQ(a, hashPart(ServerNode::fromParsed(otherPort, "t").id));
  EXPECT_NE(a, hashPart(ServerNode::fromParsed(other, "s").id));
}

TEST(ServerNodeMap, WritesElevenKeysInStoredOrder) {
  const Json map = ServerNode::fromMap(storedNode()).toMap();
  std::vector<std::string> keys;
  for (const auto& item : map.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "subscriptionId", "remark", "protocol",
                                            "address", "port", "outboundJson", "rawUri",
                                            "addedAt", "latencyMs", "sort"}));
  EXPECT_EQ(map, storedNode());
}

TEST(ServerNodeMap, WritesTheOutboundAsJsonTextAndAbsentRawUriAsNull) {
  ServerNode node = ServerNode::fromMap(storedNode());
  node.rawUri.reset();
  const Json map = node.toMap();
  ASSERT_TRUE(map["outboundJson"].is_string());
  EXPECT_EQ(Json::parse(map["outboundJson"].get<std::string>()), trojanOutbound());
  EXPECT_TRUE(map["rawUri"].is_null());
  EXPECT_EQ(ServerNode::fromMap(map), node);
}

TEST(ServerNodeMap, RoundTripsANodeFromAParsedLink) {
  const ServerNode node = ServerNode::fromParsed(trojanServer("日本 · 大阪"), "sub");
  ServerNode expected = node;
  // Stored times have millisecond resolution.
  expected.addedAt = fromEpochMs(toEpochMs(node.addedAt));
  EXPECT_EQ(ServerNode::fromMap(node.toMap()), expected);
}

TEST(ServerNodeMap, UnknownProtocolNamesLoadAsVless) {
  const struct {
    Json stored;
    VpnProtocol expected;
  } cases[] = {{"VLESS", VpnProtocol::vless},       {"wireguard", VpnProtocol::vless},
               {Json(), VpnProtocol::vless},        {7, VpnProtocol::vless},
               {"hysteria2", VpnProtocol::hysteria2}, {"openvpn", VpnProtocol::openvpn}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    Json map = storedNode();
    map["protocol"] = c.stored;
    EXPECT_EQ(ServerNode::fromMap(map).protocol, c.expected);
  }
  Json missing = storedNode();
  missing.erase("protocol");
  EXPECT_EQ(ServerNode::fromMap(missing).protocol, VpnProtocol::vless);
}

TEST(ServerNodeMap, AcceptsTheOutboundNestedOrAsText) {
  Json nested = storedNode();
  nested["outboundJson"] = trojanOutbound();
  EXPECT_EQ(ServerNode::fromMap(nested).outbound, trojanOutbound());
  EXPECT_EQ(ServerNode::fromMap(storedNode()).outbound, trojanOutbound());
}

TEST(ServerNodeMap, RejectsOutboundsThatAreNotObjects) {
  for (const Json& stored : {Json("[1,2]"), Json("42"), Json("\"text\""), Json(Json::array()),
                             Json(5), Json()}) {
    SCOPED_TRACE(stored.dump());
    Json map = storedNode();
    map["outboundJson"] = stored;
    try {
      ServerNode::fromMap(map);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "unrecognised outboundJson encoding");
    }
  }
  Json missing = storedNode();
  missing.erase("outboundJson");
  EXPECT_THROW(ServerNode::fromMap(missing), std::invalid_argument);
}

TEST(ServerNodeMap, OutboundTextThatIsNotJsonFailsWithTheParserError) {
  Json map = storedNode();
  map["outboundJson"] = "{\"tag\":";
  EXPECT_THROW(ServerNode::fromMap(map), nlohmann::json::parse_error);
}

TEST(ServerNodeMap, MissingOrMistypedRequiredValuesThrow) {
  const struct {
    const char* key;
    Json value;  // null: remove the key
  } cases[] = {{"id", Json()},           {"id", 5},
               {"subscriptionId", Json()}, {"remark", Json::array()},
               {"address", Json()},      {"port", Json()},
               {"port", "443"},          {"port", 1e12},
               {"addedAt", Json()},      {"addedAt", 1.5},
               {"addedAt", "1700000000000"}, {"addedAt", 9223372036854775807LL},
               {"latencyMs", 1.5},       {"latencyMs", "88"},
               {"sort", true},           {"rawUri", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value.dump());
    Json map = storedNode();
    if (c.value.is_null())
      map.erase(c.key);
    else
      map[c.key] = c.value;
    EXPECT_ANY_THROW(ServerNode::fromMap(map));
  }
  EXPECT_ANY_THROW(ServerNode::fromMap(Json::array()));
  EXPECT_ANY_THROW(ServerNode::fromMap(Json("node")));
}

TEST(ServerNodeMap, OptionalValuesTakeTheirDefaults) {
  Json map = storedNode();
  map.erase("latencyMs");
  map.erase("sort");
  map.erase("rawUri");
  map["port"] = 443.9;
  const ServerNode node = ServerNode::fromMap(map);
  EXPECT_EQ(node.latencyMs, -1);
  EXPECT_EQ(node.sort, 0);
  EXPECT_FALSE(node.rawUri.has_value());
  EXPECT_EQ(node.port, 443);
  EXPECT_EQ(node.addedAt, fromEpochMs(1700000000123));
}

TEST(ServerNode, DisplayAddressJoinsHostAndPort) {
  ServerNode node = ServerNode::fromMap(storedNode());
  EXPECT_EQ(node.displayAddress(), "10.0.0.5:443");
  // Without brackets "fd00::1:8443" could be the address alone.
  node.address = "fd00::1";
  node.port = 8443;
  EXPECT_EQ(node.displayAddress(), "[fd00::1]:8443");
}

}  // namespace
}  // namespace korvanta::app
