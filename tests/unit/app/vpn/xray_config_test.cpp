/*
 * Checks the texts and options built for the Xray core from a stored outbound, a DNS setting and a
 * TunnelSpec. The small pieces come first: splitting the DNS text, the tunnel inbound's settings
 * and the tunnel options. The full configuration is then compared with a fixture and probed for
 * the rules whose position matters, and the shorter tray configuration is checked last. Key order
 * is part of what is tested, so Json has to keep insertion order.
 */
#include "app/base/vpn/xray_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace korvanta::app {
namespace {

// The directory macro has to be defined by the build. A fixture that cannot be opened leaves the
// text empty, and parsing that throws, so the test fails instead of comparing with nothing.
Json readFixture(const std::string& name) {
  std::ifstream file(std::string(KORVANTA_TEST_DATA_DIR) + "/unit/app/vpn/fixtures/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return Json::parse(text.str());
}

// The default MTU of 1400 lies inside the accepted 1280 to 1440, so tests that don't care about it
// see it unchanged.
TunnelSpec connectSpec(int mtu = 1400, std::optional<std::string> iface = "eth0") {
  TunnelSpec spec;
  spec.mtu = mtu;
  spec.autoOutboundsInterface = std::move(iface);
  return spec;
}

// Returns keys in iteration order, so comparing the result checks the order as well as the set of
// keys.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(ParseDnsServers, SplitsTrimsAndDropsEmptyPieces) {
  const struct {
    const char* text;
    std::vector<std::string> servers;
  } cases[] = {
      {"8.8.8.8,9.9.9.9", {"8.8.8.8", "9.9.9.9"}},
      {"8.8.8.8, 9.9.9.9,", {"8.8.8.8", "9.9.9.9"}},
      {" 1.1.1.1 ,, \t8.8.4.4 ", {"1.1.1.1", "8.8.4.4"}},
      {"1.1.1.1", {"1.1.1.1"}},
      {"", {}},
      {" , ,", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDnsServers(c.text), c.servers);
  }
}

// TunnelSpec clamps to the nearest bound, so 9000 becomes 1440 and 576 becomes 1280. This is not
// the rule of buildConnectPlan, which sends 1440 even for a setting that is too low, such as 1200.
TEST(TunnelSpec, InboundSettingsCarryOneClampedMtuAndTheGateways) {
  const struct {
    int mtu;
    int expected;
  } cases[] = {{1400, 1400}, {1280, 1280}, {1440, 1440}, {9000, 1440}, {576, 1280}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mtu);
    const Json settings = connectSpec(c.mtu).toInboundSettings({"1.1.1.1"});
    EXPECT_EQ(keysOf(settings), (std::vector<std::string>{"name", "mtu", "gateway", "dns",
                                                          "autoOutboundsInterface"}));
    // The core reads one unsigned integer here and refuses a list.
    ASSERT_TRUE(settings["mtu"].is_number_integer()) << settings["mtu"].dump();
    EXPECT_EQ(settings["mtu"], c.expected);
    EXPECT_EQ(settings["gateway"], Json::array({"172.19.0.1/30", "fd00:1234::1/64"}));
    EXPECT_EQ(settings["dns"], Json::array({"1.1.1.1"}));
  }
}

// An empty name counts the same as none. Other names pass through unchanged, including spaces and
// non-ASCII characters.
TEST(TunnelSpec, OutboundInterfaceFallsBackToAuto) {
  const struct {
    std::optional<std::string> iface;
    const char* expected;
  } cases[] = {{std::nullopt, "auto"}, {"", "auto"}, {"以太网 2", "以太网 2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(connectSpec(1400, c.iface).toInboundSettings({})["autoOutboundsInterface"],
              c.expected);
  }
}

// Comparing the dumped text fixes key order and number format too. The MTU is clamped here as in
// the inbound settings, so both sides get 1440, while the DNS text stays as typed instead of being
// split.
TEST(BuildTunnelOptions, CarriesTheAdapterAndTheRawDnsText) {
  const Json options = buildTunnelOptions(connectSpec(9000), " 1.1.1.1 ,, 8.8.4.4 ");
  EXPECT_EQ(options.dump(),
            R"({"adapterName":"korvanta","ipv4Address":"172.19.0.1","ipv4Prefix":30,)"
            R"("ipv6Address":"fd00:1234::1","ipv6Prefix":64,"mtu":1440,"inboundTag":"tun-in",)"
            R"("dns":" 1.1.1.1 ,, 8.8.4.4 "})");
}

TEST(WrapXrayConfig, MatchesTheExpectedConfigurationKeyByKey) {
  const Json outbound = readFixture("vless_outbound.json");
  Json expected = readFixture("xray_config_expected.json");
  // The outbound is put into the expected document at run time, so the test demands that the node
  // is first in the list and unchanged.
  expected["outbounds"][0] = outbound;

  const std::string text =
      wrapXrayConfig(std::nullopt, "8.8.8.8, ,9.9.9.9 ,", outbound, connectSpec());
  const Json config = Json::parse(text);
  // Ordered comparison: key order inside every object counts.
  EXPECT_EQ(config, expected) << text;
  EXPECT_EQ(keysOf(config), (std::vector<std::string>{"log", "dns", "inbounds", "outbounds",
                                                      "routing", "policy", "stats", "api"}));
  // Parsing and dumping again with an indent of two gives back the same text only if it was
  // written that way.
  EXPECT_EQ(text, config.dump(2)) << "not indented by two spaces";
}

TEST(WrapXrayConfig, StatsApiIsRoutedToTheApiOutbound) {
  const Json config =
      Json::parse(wrapXrayConfig(std::nullopt, "", Json::object(), connectSpec()));
  EXPECT_EQ(config["inbounds"].back()["tag"], "api");
  // Xray applies the first rule that matches, so the rule for the api inbound has to come before
  // the direct rule that the next test reads at index 1.
  const Json& first = config["routing"]["rules"][0];
  EXPECT_EQ(first["inboundTag"], Json::array({"api"}));
  EXPECT_EQ(first["outboundTag"], config["api"]["tag"]);
}

TEST(WrapXrayConfig, BypassListGoesDirectAndDefaultsToPrivateRanges) {
  const struct {
    // No list and an explicit geoip:private give the same rule. A given list replaces the default
    // instead of adding to it: the last row has no geoip:private in its result.
    std::optional<std::vector<std::string>> bypass;
    Json expected;
  } cases[] = {
      {std::nullopt, Json::array({"geoip:private"})},
      {std::vector<std::string>{"geoip:private"}, Json::array({"geoip:private"})},
      {std::vector<std::string>{"10.0.0.0/8", "geoip:cn"}, Json::array({"10.0.0.0/8", "geoip:cn"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.dump());
    const Json rule = Json::parse(wrapXrayConfig(c.bypass, "", Json::object(),
                                                 connectSpec()))["routing"]["rules"][1];
    EXPECT_EQ(rule["ip"], c.expected);
    EXPECT_EQ(rule["outboundTag"], "direct");
  }
}

TEST(WrapXrayConfig, EmptyDnsSettingGivesAnEmptyTunDnsList) {
  const Json config = Json::parse(wrapXrayConfig(std::nullopt, "", Json::object(), connectSpec()));
  // The key must still be there with an empty array; null or a missing key would fail this
  // comparison.
  EXPECT_EQ(config["inbounds"][0]["settings"]["dns"], Json::array());
}

TEST(BuildTrayXrayConfig, HasOnlyLogOutboundsAndDnsInCompactForm) {
  const Json outbound = readFixture("vless_outbound.json");
  const std::string text = buildTrayXrayConfig(outbound, false, "8.8.8.8, ,9.9.9.9");
  const Json config = Json::parse(text);
  EXPECT_EQ(keysOf(config), (std::vector<std::string>{"log", "outbounds", "dns"}));
  // Equality with a dump without indent shows the text is compact, unlike the indented one from
  // wrapXrayConfig.
  EXPECT_EQ(text, config.dump());
  EXPECT_EQ(config["log"], Json({{"loglevel", "warning"}}));
  EXPECT_EQ(config["outbounds"], Json::array({outbound}));
  EXPECT_EQ(config["dns"], Json({{"servers", Json::array({"8.8.8.8", "9.9.9.9"})}}));
}

TEST(BuildTrayXrayConfig, BypassLanAddsADirectOutbound) {
  const Json config = Json::parse(buildTrayXrayConfig(Json{{"tag", "proxy"}}, true, ""));
  // The node has to stay ahead of the direct outbound, since Xray sends traffic that no rule
  // matches to the first one.
  EXPECT_EQ(config["outbounds"].dump(),
            R"([{"tag":"proxy"},{"tag":"direct","protocol":"freedom"}])");
  EXPECT_EQ(config["dns"]["servers"], Json::array());
}

}  // namespace
}  // namespace korvanta::app
