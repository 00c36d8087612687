// What the connect button path sends for a node: family, configuration and options.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/base/vpn/connect_plan.h"
#include "tools/xray_rules/xray_config_rules.h"

namespace korvanta::app {
namespace {

const Json kTrojanOutbound = Json::parse(R"({"tag":"proxy","protocol":"trojan",
  "settings":{"servers":[{"address":"t.example.net","port":443,"password":"p","level":0}]},
  "streamSettings":{"network":"tcp","security":"tls",
  "tlsSettings":{"serverName":"t.example.net","allowInsecure":false}}})");

std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(ConnectPlanTest, MtuOutsideTheAllowedRangeFallsBackToTheMaximum) {
  const std::vector<std::pair<int, int>> cases = {
      {1500, 1440}, {1200, 1440}, {1280, 1280}, {1440, 1440}, {1350, 1350}, {0, 1440}};
  for (const auto& [setting, sent] : cases) {
    SCOPED_TRACE(setting);
    AppSettings settings;
    settings.mtu = setting;
    const auto plan = buildConnectPlan(VpnProtocol::trojan, kTrojanOutbound, settings, {});
    EXPECT_EQ(plan.options["mtu"], sent);
    EXPECT_EQ(Json::parse(plan.config)["inbounds"][0]["settings"]["mtu"], sent);
  }
}

TEST(ConnectPlanTest, OptionsCarryTheSettingsThenTheTunnelOptionsInOrder) {
  AppSettings settings;
  settings.bypassLan = false;
  settings.bypassChina = true;
  settings.dns = " 1.1.1.1,,8.8.8.8 ";
  const auto plan = buildConnectPlan(VpnProtocol::trojan, kTrojanOutbound, settings, "eth0");

  EXPECT_EQ(keysOf(plan.options),
            (std::vector<std::string>{"mtu", "bypassLan", "bypassChina", "dns", "adapterName",
                                      "ipv4Address", "ipv4Prefix", "ipv6Address", "ipv6Prefix",
                                      "inboundTag"}));
  EXPECT_EQ(plan.options["bypassLan"], false);
  EXPECT_EQ(plan.options["bypassChina"], true);
  EXPECT_EQ(plan.options["dns"], " 1.1.1.1,,8.8.8.8 ");  // the setting as typed
  EXPECT_EQ(plan.options["adapterName"], "korvanta");
  EXPECT_EQ(plan.options["inboundTag"], "tun-in");

  const Json config = Json::parse(plan.config);
  EXPECT_EQ(config["inbounds"][0]["settings"]["autoOutboundsInterface"], "eth0");
  EXPECT_EQ(config["inbounds"][0]["settings"]["dns"], (Json{"1.1.1.1", "8.8.8.8"}));
  EXPECT_EQ(config["outbounds"][0], kTrojanOutbound);
}

// The two bypass switches decide what the core sends direct instead of through the node.
TEST(ConnectPlanTest, BypassSwitchesDecideWhatGoesDirect) {
  const struct {
    bool lan;
    bool china;
    Json ips;      // the direct IP rule's list; null: no such rule
    Json domains;  // the direct domain rule's list; null: no such rule
  } cases[] = {
      {true, false, Json{"geoip:private"}, nullptr},
      {false, false, nullptr, nullptr},
      {true, true, Json{"geoip:private", "geoip:cn"}, Json{"geosite:cn"}},
      {false, true, Json{"geoip:cn"}, Json{"geosite:cn"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("lan ") + (c.lan ? "on" : "off") + ", china " + (c.china ? "on" : "off"));
    AppSettings settings;
    settings.bypassLan = c.lan;
    settings.bypassChina = c.china;
    const Json config =
        Json::parse(buildConnectPlan(VpnProtocol::trojan, kTrojanOutbound, settings, {}).config);
    EXPECT_EQ(tools::xrayConfigViolations(config), std::vector<std::string>{});
    const Json& rules = config["routing"]["rules"];
    Json ips = nullptr;
    Json domains = nullptr;
    for (const Json& rule : rules) {
      if (rule.value("outboundTag", "") != "direct") continue;
      if (rule.contains("ip")) ips = rule["ip"];
      if (rule.contains("domain")) domains = rule["domain"];
    }
    EXPECT_EQ(ips, c.ips);
    EXPECT_EQ(domains, c.domains);
    // DNS is still answered by the core whatever goes direct.
    EXPECT_TRUE(std::any_of(rules.begin(), rules.end(), [](const Json& rule) {
      return rule.value("outboundTag", "") == "dnsOut";
    }));
  }
}

TEST(ConnectPlanTest, FamilyDecidesBetweenXrayConfigurationAndOpenVpnProfile) {
  const Json withProfile = {{"tag", "proxy"}, {"protocol", "openvpn"},
                            {"settings", {{"ovpnText", "client\nremote h 1194\n"}}}};
  const Json emptyProfile = {{"tag", "proxy"}, {"protocol", "openvpn"},
                             {"settings", {{"ovpnText", "  "}}}};
  AppSettings preferOpenVpn;
  preferOpenVpn.vpnProtocolFamily = VpnProtocolFamily::openvpn;

  auto plan = buildConnectPlan(VpnProtocol::openvpn, withProfile, AppSettings{}, {});
  EXPECT_EQ(plan.family, VpnProtocolFamily::openvpn);
  EXPECT_EQ(plan.config, "client\nremote h 1194\n");

  // An OpenVPN node without a profile still goes to OpenVPN, with nothing to send.
  plan = buildConnectPlan(VpnProtocol::openvpn, emptyProfile, AppSettings{}, {});
  EXPECT_EQ(plan.family, VpnProtocolFamily::openvpn);
  EXPECT_EQ(plan.config, "");

  // Preferring OpenVPN moves nothing that carries no profile.
  plan = buildConnectPlan(VpnProtocol::trojan, kTrojanOutbound, preferOpenVpn, {});
  EXPECT_EQ(plan.family, VpnProtocolFamily::xray);
  EXPECT_EQ(Json::parse(plan.config)["outbounds"][0]["protocol"], "trojan");
}

}  // namespace
}  // namespace korvanta::app
