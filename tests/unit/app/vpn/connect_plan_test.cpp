// What the connect button path sends for a node: family, configuration and options.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/base/core/app_exception.h"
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

// Proxy-only mode: the same node and routing, served on the local inbounds only; the start
// asks for no device, and nothing in the configuration opens one.
TEST(ConnectPlanTest, ProxyOnlyModeServesTheLocalInboundsWithoutADevice) {
  AppSettings settings;
  settings.connectMode = "proxy";
  settings.bypassChina = true;
  const auto plan = buildConnectPlan(VpnProtocol::trojan, kTrojanOutbound, settings, "eth0");
  EXPECT_EQ(plan.mode, ConnectMode::proxyOnly);
  EXPECT_EQ(plan.family, VpnProtocolFamily::xray);
  EXPECT_EQ(plan.options, (Json{{"proxyOnly", true}, {"bypassLan", true}, {"bypassChina", true},
                                {"dns", "8.8.8.8,9.9.9.9"}}));

  const Json config = Json::parse(plan.config);
  EXPECT_EQ(tools::xrayConfigViolations(config), std::vector<std::string>{});
  std::vector<std::string> inbounds;
  for (const Json& inbound : config["inbounds"])
    inbounds.push_back(inbound.value("tag", "") + " " + inbound.value("listen", "") + ":" +
                       std::to_string(inbound.value("port", 0)));
  EXPECT_EQ(inbounds, (std::vector<std::string>{"socks-in 127.0.0.1:10808", "http-in 127.0.0.1:10809",
                                                "api 127.0.0.1:10085"}));
  EXPECT_EQ(config["outbounds"][0], kTrojanOutbound);
  for (const Json& rule : config["routing"]["rules"])
    EXPECT_NE(rule.value("inboundTag", Json::array()), Json::array({"tun-in"})) << rule.dump();
  // The bypass switches still decide what goes direct.
  EXPECT_EQ(config["routing"]["rules"][1]["ip"], (Json{"geoip:private", "geoip:cn"}));

  // Anything but "proxy" is the tunnel, as before the setting existed.
  for (const char* mode : {"tun", "", "Proxy", "socks"}) {
    SCOPED_TRACE(mode);
    settings.connectMode = mode;
    const auto tunnel = buildConnectPlan(VpnProtocol::trojan, kTrojanOutbound, settings, {});
    EXPECT_EQ(tunnel.mode, ConnectMode::tun);
    EXPECT_EQ(Json::parse(tunnel.config)["inbounds"][0]["protocol"], "tun");
    EXPECT_FALSE(tunnel.options.contains("proxyOnly"));
  }
}

TEST(ConnectPlanTest, AnOpenVpnNodeInProxyOnlyModeIsRefusedSayingWhy) {
  const Json withProfile = {{"tag", "proxy"}, {"protocol", "openvpn"},
                            {"settings", {{"ovpnText", "client\nremote h 1194\n"}}}};
  AppSettings settings;
  settings.connectMode = "proxy";
  try {
    buildConnectPlan(VpnProtocol::openvpn, withProfile, settings, {});
    ADD_FAILURE() << "an OpenVPN node was planned in proxy-only mode";
  } catch (const VpnException& e) {
    EXPECT_EQ(e.message(), kProxyOnlyNeedsXray);
  }
  // Forcing OpenVPN moves an Xray node to it only when it carries a profile: this one stays.
  settings.vpnProtocolFamily = VpnProtocolFamily::openvpn;
  EXPECT_EQ(buildConnectPlan(VpnProtocol::trojan, kTrojanOutbound, settings, {}).mode,
            ConnectMode::proxyOnly);
}

}  // namespace
}  // namespace korvanta::app
