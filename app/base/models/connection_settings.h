#pragma once
// The connection settings (DNS servers, MTU, the two bypass switches, the connect mode, how
// nodes are measured and the page they fetch) as a user types them: one reader per value,
// shared by the settings screen and korvanta-cli so both accept the same input and word a
// rejection the same way.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/models/app_settings.h"

namespace korvanta::app::connection_settings {

// A value ready to store, or the reason (Chinese, for the user) it was refused.
template <typename Value>
struct Reading {
  std::optional<Value> value;
  std::string error;
};

// Addresses separated by commas (also "，" and "、") or blanks; each must be an IPv4 or
// IPv6 address. The value is the addresses joined by "," as the connect path splits it.
Reading<std::string> readDns(std::string_view text);
// A whole number within AppSettings::kMinMtu..kMaxMtu; blanks around it are ignored.
Reading<int> readMtu(std::string_view text);
// true/false, on/off, 1/0, in any letter case.
Reading<bool> readSwitch(std::string_view text);
// "tun" or "proxy", in any letter case.
Reading<std::string> readConnectMode(std::string_view text);
// "real" or "tcp", in any letter case.
Reading<std::string> readLatencyMode(std::string_view text);
// An absolute http:// or https:// address with a host (see web_address.h); blanks around
// it are dropped.
Reading<std::string> readLatencyTestUrl(std::string_view text);

// The stored modes as a connect and a measurement read them: anything but "proxy" is
// "tun", anything but "tcp" is "real".
std::string_view connectModeOf(const AppSettings& settings);
std::string_view latencyModeOf(const AppSettings& settings);
// "system", "zh" or "en".
Reading<std::string> readLanguage(std::string_view text);
std::string_view languageOf(const AppSettings& settings);

// The stored DNS setting as a user reads it: "8.8.8.8, 9.9.9.9".
std::string dnsForDisplay(std::string_view stored);

enum class Key {
  dns, mtu, bypassLan, bypassChina, connectMode, latencyMode, latencyTestUrl, notifications,
  language
};
inline constexpr Key kKeys[] = {Key::dns,         Key::mtu,         Key::bypassLan,
                                Key::bypassChina, Key::connectMode, Key::latencyMode,
                                Key::latencyTestUrl, Key::notifications, Key::language};

// The key's command-line name: "dns", "mtu", "bypass-lan", "bypass-china", "connect-mode",
// "latency-mode", "latency-test-url", "notifications", "language".
std::string_view name(Key key);
std::optional<Key> keyFromName(std::string_view name);
// "未知的设置项: …（可用: dns、mtu、…、latency-test-url）".
std::string unknownKeyText(std::string_view name);

// The stored value as text: the DNS list as stored, the MTU in digits, "true"/"false", the
// modes and the language as connectModeOf/latencyModeOf/languageOf read them, the test
// address as stored.
std::string valueText(const AppSettings& settings, Key key);
// Reads `text` for `key` and, when it is accepted, puts it into `settings`; returns the
// refusal, empty when stored.
std::string apply(AppSettings& settings, Key key, std::string_view text);

// Whether a connect would come out the same under either record: DNS, MTU, the bypass
// switches, the connect mode and the backend family, the settings a connect reads. How
// nodes are measured is not among them.
bool sameConnection(const AppSettings& a, const AppSettings& b);

}  // namespace korvanta::app::connection_settings
