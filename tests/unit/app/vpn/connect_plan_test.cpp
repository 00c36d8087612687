// What the connect button path sends for a node: family, configuration and options.
#include <gtest/gtest.h>

#include "app/base/vpn/connect_plan.h"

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
  // LAN bypass off still routes private destinations direct.
  EXPECT_EQ(config["routing"]["rules"][1]["ip"], Json{"geoip:private"});
  EXPECT_EQ(config["inbounds"][0]["settings"]["autoOutboundsInterface"], "eth0");
  EXPECT_EQ(config["inbounds"][0]["settings"]["dns"], (Json{"1.1.1.1", "8.8.8.8"}));
  EXPECT_EQ(config["outbounds"][0], kTrojanOutbound);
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
