#include "app/base/models/connection_settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/base/vpn/xray_config.h"

namespace korvanta::app::connection_settings {
namespace {

TEST(ConnectionSettingsDns, AcceptsAddressListsAndStoresThemAsTheConnectPathSplitsThem) {
  const struct {
    std::string typed;
    std::string stored;
  } cases[] = {
      {"8.8.8.8,9.9.9.9", "8.8.8.8,9.9.9.9"},
      {"  1.1.1.1 ,  8.8.4.4 , ", "1.1.1.1,8.8.4.4"},
      {"1.1.1.1 8.8.8.8\t9.9.9.9\n", "1.1.1.1,8.8.8.8,9.9.9.9"},
      {"223.5.5.5，119.29.29.29、180.76.76.76", "223.5.5.5,119.29.29.29,180.76.76.76"},
      {"2001:4860:4860::8888, ::1", "2001:4860:4860::8888,::1"},
      {"2606:4700:4700:0:0:0:0:1111", "2606:4700:4700:0:0:0:0:1111"},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
      {"0.0.0.0,255.255.255.255", "0.0.0.0,255.255.255.255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Reading<std::string> dns = readDns(c.typed);
    ASSERT_TRUE(dns.value.has_value()) << dns.error;
    EXPECT_EQ(*dns.value, c.stored);
    EXPECT_EQ(dns.error, "");
    // What the connect path and the tunnel options read back is the list as typed.
    EXPECT_EQ(parseDnsServers(*dns.value), parseDnsServers(c.stored));
  }
}

TEST(ConnectionSettingsDns, RefusesAnythingButAddressesAndNamesTheBadEntry) {
  const std::string nul("1.1.1.1\0junk", 12);
  const struct {
    std::string typed;
    std::string error;
  } cases[] = {
      {"", "请至少填写一个 DNS 服务器"},
      {" , ，\t", "请至少填写一个 DNS 服务器"},
      {"8.8.8.8,dns.google", "“dns.google” 不是有效的 IPv4 或 IPv6 地址"},
      {"256.1.1.1", "“256.1.1.1” 不是有效的 IPv4 或 IPv6 地址"},
      {"1.1.1", "“1.1.1” 不是有效的 IPv4 或 IPv6 地址"},
      {"01.1.1.1", "“01.1.1.1” 不是有效的 IPv4 或 IPv6 地址"},
      {"1.1.1.1:53", "“1.1.1.1:53” 不是有效的 IPv4 或 IPv6 地址"},
      {"[2001:db8::1]", "“[2001:db8::1]” 不是有效的 IPv4 或 IPv6 地址"},
      {"fe80::1%eth0", "“fe80::1%eth0” 不是有效的 IPv4 或 IPv6 地址"},
      {"2001:db8::1::2", "“2001:db8::1::2” 不是有效的 IPv4 或 IPv6 地址"},
      {"1.1.1.1;8.8.8.8", "“1.1.1.1;8.8.8.8” 不是有效的 IPv4 或 IPv6 地址"},
      {"https://1.1.1.1/dns-query", "“https://1.1.1.1/dns-query” 不是有效的 IPv4 或 IPv6 地址"},
      {nul, "“" + nul + "” 不是有效的 IPv4 或 IPv6 地址"},
      // A long entry is cut on a character boundary (each "地" is three bytes).
      {std::string(39, 'x') + "地址", "“" + std::string(39, 'x') + "…” 不是有效的 IPv4 或 IPv6 地址"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Reading<std::string> dns = readDns(c.typed);
    EXPECT_FALSE(dns.value.has_value()) << *dns.value;
    EXPECT_EQ(dns.error, c.error);
  }
}

TEST(ConnectionSettingsMtu, TakesWholeNumbersInTheTunnelRangeOnly) {
  const std::string range = "MTU 必须在 1280 到 1440 之间";
  const std::string notNumber = "MTU 必须是整数";
  const struct {
    std::string typed;
    std::optional<int> value;
    std::string error;
  } cases[] = {
      {"1280", 1280, ""},
      {"1440", 1440, ""},
      {" 1400\n", 1400, ""},
      {"1279", std::nullopt, range},
      {"1441", std::nullopt, range},
      {"1500", std::nullopt, range},
      {"-1400", std::nullopt, range},
      {"99999999999999999999", std::nullopt, range},
      {"", std::nullopt, notNumber},
      {"abc", std::nullopt, notNumber},
      {"1400.0", std::nullopt, notNumber},
      {"1400abc", std::nullopt, notNumber},
      {"+1400", std::nullopt, notNumber},
      {"14 00", std::nullopt, notNumber},
      {"\xEF\xBC\x91\xEF\xBC\x94\xEF\xBC\x90\xEF\xBC\x90", std::nullopt, notNumber},  // "１４００"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Reading<int> mtu = readMtu(c.typed);
    EXPECT_EQ(mtu.value, c.value);
    EXPECT_EQ(mtu.error, c.error);
  }
}

TEST(ConnectionSettingsSwitch, ReadsTheUsualWordsForOnAndOff) {
  const struct {
    std::string typed;
    std::optional<bool> value;
  } cases[] = {
      {"true", true},   {"on", true},    {"1", true},     {"TRUE", true},  {" On ", true},
      {"false", false}, {"off", false},  {"0", false},    {"Off", false},  {"yes", std::nullopt},
      {"", std::nullopt}, {"2", std::nullopt}, {"truex", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Reading<bool> on = readSwitch(c.typed);
    EXPECT_EQ(on.value, c.value);
    EXPECT_EQ(on.error.empty(), c.value.has_value()) << on.error;
  }
  EXPECT_EQ(readSwitch("yes").error, "开关只能填写 true、false、on、off、1 或 0");
}

TEST(ConnectionSettingsModes, ReadTheirTwoWordsInAnyLetterCase) {
  const std::string connectRefusal = "连接模式只能填写 tun 或 proxy";
  const std::string latencyRefusal = "测速方式只能填写 real 或 tcp";
  const struct {
    std::function<Reading<std::string>(std::string_view)> read;
    std::string typed;
    std::optional<std::string> value;
    std::string error;
  } cases[] = {
      {readConnectMode, "tun", "tun", ""},
      {readConnectMode, " PROXY\n", "proxy", ""},
      {readConnectMode, "Tun", "tun", ""},
      {readConnectMode, "socks", std::nullopt, connectRefusal},
      {readConnectMode, "", std::nullopt, connectRefusal},
      {readConnectMode, "tun proxy", std::nullopt, connectRefusal},
      {readConnectMode, "仅代理模式", std::nullopt, connectRefusal},
      {readLatencyMode, "real", "real", ""},
      {readLatencyMode, "TCP", "tcp", ""},
      {readLatencyMode, "\treal ", "real", ""},
      {readLatencyMode, "udp", std::nullopt, latencyRefusal},
      {readLatencyMode, std::string("tcp\0", 4), std::nullopt, latencyRefusal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Reading<std::string> mode = c.read(c.typed);
    EXPECT_EQ(mode.value, c.value);
    EXPECT_EQ(mode.error, c.error);
  }
}

TEST(ConnectionSettingsTestUrl, TakesAbsoluteWebAddressesWithAHostOnly) {
  const struct {
    std::string typed;
    std::optional<std::string> stored;
  } cases[] = {
      {"http://www.gstatic.com/generate_204", "http://www.gstatic.com/generate_204"},
      {"  https://cp.cloudflare.com/ \n", "https://cp.cloudflare.com/"},
      {"HTTPS://Example.COM", "HTTPS://Example.COM"},
      {"http://127.0.0.1:8080/204?probe=1&x=%2F#top", "http://127.0.0.1:8080/204?probe=1&x=%2F#top"},
      {"http://[2001:db8::1]:65535/", "http://[2001:db8::1]:65535/"},
      {"http://[::1]", "http://[::1]"},
      {"http://my_host.lan?x", "http://my_host.lan?x"},
      {"http://例子.测试/路径", "http://例子.测试/路径"},
      {"", std::nullopt},
      {"www.gstatic.com/generate_204", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"socks5://127.0.0.1:1080", std::nullopt},
      {"https:/example.com", std::nullopt},
      {"http://", std::nullopt},
      {"http:///generate_204", std::nullopt},
      {"http://:80/", std::nullopt},
      {"http://example.com:0/", std::nullopt},
      {"http://example.com:65536/", std::nullopt},
      {"http://example.com:/", std::nullopt},
      {"http://example.com:80x/", std::nullopt},
      {"http://user:secret@example.com/", std::nullopt},
      {"http://example..com/", std::nullopt},
      {"http://[2001:db8::1/", std::nullopt},
      {"http://[not-v6]/", std::nullopt},
      {"http://[::1]x/", std::nullopt},
      {"http://exa mple.com/", std::nullopt},
      {"http://example.com/a b", std::nullopt},
      {"http://example.com/<script>", std::nullopt},
      {"http://example.com/%zz", std::nullopt},
      {"http://example.com/%4", std::nullopt},
      {std::string("http://example.com/\0x", 21), std::nullopt},
      {"http://example.com/\x7f", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Reading<std::string> url = readLatencyTestUrl(c.typed);
    EXPECT_EQ(url.value, c.stored);
    EXPECT_EQ(url.error, c.stored ? "" : "测速地址必须是以 http:// 或 https:// 开头的网址");
  }
}

TEST(ConnectionSettingsKeys, NamesRoundTripAndApplyChangesOnlyItsOwnFieldWhenAccepted) {
  for (Key key : kKeys) EXPECT_EQ(keyFromName(name(key)), key);
  EXPECT_EQ(keyFromName("bypassLan"), std::nullopt);
  EXPECT_EQ(keyFromName("DNS"), std::nullopt);
  EXPECT_EQ(keyFromName("connectMode"), std::nullopt);
  EXPECT_EQ(unknownKeyText("foo"),
            "未知的设置项: foo（可用: dns、mtu、bypass-lan、bypass-china、connect-mode、"
            "latency-mode、latency-test-url、notifications、language）");

  const AppSettings defaults;
  const struct {
    Key key;
    std::string typed;
    std::string shown;  // valueText afterwards
    bool stored;
  } cases[] = {
      {Key::dns, "1.1.1.1 2606:4700:4700::1111", "1.1.1.1,2606:4700:4700::1111", true},
      {Key::dns, "1.1.1.1 nope", "8.8.8.8,9.9.9.9", false},
      {Key::mtu, "1300", "1300", true},
      {Key::mtu, "1500", "1440", false},
      {Key::bypassLan, "off", "false", true},
      {Key::bypassLan, "maybe", "true", false},
      {Key::bypassChina, "on", "true", true},
      {Key::bypassChina, "", "false", false},
      {Key::connectMode, "Proxy", "proxy", true},
      {Key::connectMode, "direct", "tun", false},
      {Key::latencyMode, "tcp", "tcp", true},
      {Key::latencyMode, "icmp", "real", false},
      {Key::latencyTestUrl, " https://cp.cloudflare.com/ ", "https://cp.cloudflare.com/", true},
      {Key::latencyTestUrl, "cp.cloudflare.com", "http://www.gstatic.com/generate_204", false},
      {Key::notifications, "false", "false", true},
      {Key::notifications, "quiet", "true", false},
      {Key::language, " EN ", "en", true},
      {Key::language, "zh", "zh", true},
      {Key::language, "fr", "system", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.key)) + " " + c.typed);
    AppSettings settings;
    EXPECT_EQ(apply(settings, c.key, c.typed).empty(), c.stored);
    EXPECT_EQ(valueText(settings, c.key), c.shown);
    // Every other key keeps its value, and a refusal changes nothing at all.
    for (Key other : kKeys) {
      if (other != c.key) {
        EXPECT_EQ(valueText(settings, other), valueText(defaults, other));
      }
    }
    if (!c.stored) {
      EXPECT_EQ(settings, defaults);
    }
  }
}

TEST(ConnectionSettings, StoredModesOutsideTheirWordsReadAsTheDefaults) {
  AppSettings settings;
  settings.connectMode = "PROXY";
  settings.latencyMode = "";
  EXPECT_EQ(connectModeOf(settings), "tun");
  EXPECT_EQ(latencyModeOf(settings), "real");
  EXPECT_EQ(valueText(settings, Key::connectMode), "tun");
  EXPECT_EQ(valueText(settings, Key::latencyMode), "real");
  settings.connectMode = "proxy";
  settings.latencyMode = "tcp";
  EXPECT_EQ(valueText(settings, Key::connectMode), "proxy");
  EXPECT_EQ(valueText(settings, Key::latencyMode), "tcp");
}

TEST(ConnectionSettings, SameConnectionLooksAtWhatAConnectReads) {
  const AppSettings base;
  AppSettings other = base;
  other.themeMode = "dark";
  other.autoConnect = true;
  other.selectedServerId = "another";
  other.latencyMode = "tcp";
  other.latencyTestUrl = "https://cp.cloudflare.com/";
  other.connectMode = "something-old";  // read as tun, like the default
  other.notifications = false;
  other.language = "en";
  EXPECT_TRUE(sameConnection(base, other)) << "settings a connect ignores";

  const std::function<void(AppSettings&)> changes[] = {
      [](AppSettings& s) { s.dns = "1.1.1.1"; },
      [](AppSettings& s) { s.mtu = 1300; },
      [](AppSettings& s) { s.bypassLan = false; },
      [](AppSettings& s) { s.bypassChina = true; },
      [](AppSettings& s) { s.vpnProtocolFamily = VpnProtocolFamily::openvpn; },
      [](AppSettings& s) { s.connectMode = "proxy"; },
  };
  for (const auto& change : changes) {
    AppSettings changed = base;
    change(changed);
    EXPECT_FALSE(sameConnection(base, changed));
  }
}

TEST(ConnectionSettings, DnsIsShownWithABlankAfterEachComma) {
  EXPECT_EQ(dnsForDisplay("8.8.8.8,9.9.9.9"), "8.8.8.8, 9.9.9.9");
  EXPECT_EQ(dnsForDisplay(" 1.1.1.1 ,, ::1,"), "1.1.1.1, ::1");
  EXPECT_EQ(dnsForDisplay(""), "");
}

}  // namespace
}  // namespace korvanta::app::connection_settings
