#include "app/base/models/app_settings.h"

#include <gtest/gtest.h>

namespace korvanta::app {
namespace {

TEST(AppSettingsMap, EmptyRecordGivesTheDefaults) {
  const AppSettings settings = AppSettings::fromMap(Json::object());
  EXPECT_EQ(settings, AppSettings::defaults());
  EXPECT_EQ(settings.themeMode, "system");
  EXPECT_TRUE(settings.bypassLan);
  EXPECT_EQ(settings.mtu, 1440);
  EXPECT_EQ(settings.dns, "8.8.8.8,9.9.9.9");
  EXPECT_EQ(settings.logRetentionDays, 7);
  EXPECT_EQ(settings.vpnProtocolFamily, VpnProtocolFamily::xray);
  // Records stored before the latency settings existed read as real mode and the
  // default test page.
  EXPECT_EQ(settings.latencyMode, "real");
  EXPECT_EQ(settings.latencyTestUrl, "http://www.gstatic.com/generate_204");
  // ...and connect through the tunnel device, as every earlier version did.
  EXPECT_EQ(settings.connectMode, "tun");
  EXPECT_TRUE(settings.notifications);
  EXPECT_EQ(settings.language, "system");
}

TEST(AppSettingsMap, MtuIsClampedIntoTheTunnelRange) {
  const struct {
    Json stored;
    int expected;
  } cases[] = {{9000, 1440}, {1000, 1280}, {1280, 1280}, {1440, 1440}, {1350, 1350},
               {-1, 1280},   {10000000000LL, 1440}, {Json(), 1440}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    EXPECT_EQ(AppSettings::fromMap(Json{{"mtu", c.stored}}).mtu, c.expected);
  }
}

TEST(AppSettingsMap, FamilyIsReadCaseInsensitivelyWithXrayForAnythingElse) {
  const struct {
    Json stored;
    VpnProtocolFamily expected;
  } cases[] = {{"openvpn", VpnProtocolFamily::openvpn}, {"OpenVPN", VpnProtocolFamily::openvpn},
               {"xray", VpnProtocolFamily::xray},       {"wireguard", VpnProtocolFamily::xray},
               {Json(), VpnProtocolFamily::xray}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    EXPECT_EQ(AppSettings::fromMap(Json{{"vpnProtocolFamily", c.stored}}).vpnProtocolFamily,
              c.expected);
  }
}

TEST(AppSettingsMap, APresentValueOfTheWrongTypeFailsTheRecord) {
  for (const Json& map :
       {Json{{"mtu", "1400"}}, Json{{"mtu", 1400.5}}, Json{{"themeMode", 1}},
        Json{{"bypassLan", "true"}}, Json{{"dns", Json::array({"8.8.8.8"})}},
        Json{{"logRetentionDays", "7"}}, Json{{"vpnProtocolFamily", 1}},
        Json{{"selectedServerId", 12}}, Json{{"logRetentionDays", 9999999999LL}},
        Json{{"latencyMode", true}}, Json{{"latencyTestUrl", 204}},
        Json{{"connectMode", false}}, Json{{"notifications", "off"}}, Json::array()}) {
    SCOPED_TRACE(map.dump());
    EXPECT_ANY_THROW(AppSettings::fromMap(map));
  }
}

TEST(AppSettingsMap, WritesSeventeenKeysInFieldOrder) {
  AppSettings settings;
  settings.locale = "zh_CN";
  settings.vpnProtocolFamily = VpnProtocolFamily::openvpn;
  EXPECT_EQ(settings.toMap().dump(),
            R"({"selectedServerId":null,"themeMode":"system","locale":"zh_CN",)"
            R"("startOnBoot":false,"autoConnect":false,"bypassLan":true,"mtu":1440,)"
            R"("dns":"8.8.8.8,9.9.9.9","bypassChina":false,"logEnabled":false,)"
            R"("logRetentionDays":7,"vpnProtocolFamily":"openvpn","latencyMode":"real",)"
            R"("latencyTestUrl":"http://www.gstatic.com/generate_204","connectMode":"tun",)"
            R"("notifications":true,"language":"system"})");
}

TEST(AppSettingsMap, RoundTripsEveryField) {
  AppSettings settings;
  settings.selectedServerId = "n1";
  settings.themeMode = "dark";
  settings.locale = "en";
  settings.startOnBoot = true;
  settings.autoConnect = true;
  settings.bypassLan = false;
  settings.mtu = 1300;
  settings.dns = "1.1.1.1";
  settings.bypassChina = true;
  settings.logEnabled = true;
  settings.logRetentionDays = 30;
  settings.vpnProtocolFamily = VpnProtocolFamily::openvpn;
  settings.latencyMode = "tcp";
  settings.latencyTestUrl = "https://example.com/204";
  settings.connectMode = "proxy";
  settings.notifications = false;
  settings.language = "en";
  EXPECT_EQ(AppSettings::fromMap(settings.toMap()), settings);
}

TEST(AppSettings, CopyWithChangesOnlyTheGivenFields) {
  AppSettings settings;
  settings.selectedServerId = "old";
  settings.mtu = 1300;
  settings.bypassLan = false;
  const AppSettings copy = settings.copyWith(
      {.selectedServerId = "new", .autoConnect = true,
       .vpnProtocolFamily = VpnProtocolFamily::openvpn});
  AppSettings expected = settings;
  expected.selectedServerId = "new";
  expected.autoConnect = true;
  expected.vpnProtocolFamily = VpnProtocolFamily::openvpn;
  EXPECT_EQ(copy, expected);
  EXPECT_EQ(settings.copyWith({}), settings);
  EXPECT_EQ(settings.copyWith({.themeMode = "light", .startOnBoot = true}).themeMode, "light");
  const AppSettings latency = settings.copyWith({.latencyMode = "tcp", .latencyTestUrl = "http://a/204"});
  EXPECT_EQ(latency.latencyMode, "tcp");
  EXPECT_EQ(latency.latencyTestUrl, "http://a/204");
  EXPECT_EQ(latency.copyWith({.latencyMode = "real"}).latencyTestUrl, "http://a/204");
  EXPECT_EQ(settings.copyWith({.connectMode = "proxy"}).connectMode, "proxy");

  AppSettings connection = settings;
  connection.bypassLan = true;
  connection.mtu = 1400;
  connection.dns = "1.1.1.1";
  connection.bypassChina = true;
  EXPECT_EQ(settings.copyWith(
                {.bypassLan = true, .mtu = 1400, .dns = "1.1.1.1", .bypassChina = true}),
            connection);
}

}  // namespace
}  // namespace korvanta::app
