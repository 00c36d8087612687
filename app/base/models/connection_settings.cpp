/*
 * Checks typed settings text and stores the accepted, normalised form in AppSettings. Each reader
 * returns a Reading with either a value or a translated error and changes nothing itself; apply
 * picks the reader for a key, stores a value only when there is one, and returns the error, empty
 * on success. valueText goes the other way and turns a stored field back into text. Key names are
 * spelled only in name, which both the lookup by name and the unknown-key message use.
 */
#include "app/base/models/connection_settings.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <array>
#include <cctype>
#include <charconv>

#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"
#include "app/base/models/app_language.h"
#include "app/base/models/web_address.h"
#include "app/base/nodes/latency_mode.h"
#include "app/base/vpn/connect_mode.h"
#include "app/base/vpn/xray_config.h"

namespace korvanta::app::connection_settings {
namespace {

// How much of a refused entry the message repeats; a pasted page stays readable.
constexpr std::size_t kShownEntryBytes = 40;

// A fixed set, unlike isspace, which varies with the C locale and must not be given a negative
// char from a UTF-8 byte.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result points into the caller's text and lives no longer than it; text of blanks alone gives
// an empty view.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The same parser the host uses before it hands the servers to the resolver.
bool isIpAddress(const std::string& text) {
  // inet_pton stops at a NUL byte and would accept what comes before it.
  if (text.find('\0') != std::string::npos) return false;
  // Sixteen bytes hold an IPv6 address, the larger of the two kinds; only the parser's verdict is
  // used.
  std::array<unsigned char, 16> bytes{};
  return ::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1 ||
         ::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1;
}

// The entry as the error repeats it, cut on a character boundary when it is long.
std::string shownEntry(std::string_view entry) {
  if (entry.size() <= kShownEntryBytes) return std::string(entry);
  // UTF-8 continuation bytes have the form 10xxxxxx. If the byte at the cut is one, the cut falls
  // inside a character and moves back to its first byte: with a three-byte character at bytes 39
  // to 41, end goes from 40 to 39.
  std::size_t end = kShownEntryBytes;
  while (end > 0 && (static_cast<unsigned char>(entry[end]) & 0xC0) == 0x80) --end;
  return std::string(entry.substr(0, end)) + "…";
}

// Splits at blanks, "," and the full-width "，" and "、" a Chinese keyboard types.
std::vector<std::string> splitEntries(std::string_view text) {
  // Each wide separator is three bytes in UTF-8 and is matched whole, because single bytes of it
  // also occur in other characters.
  static constexpr std::string_view kWideSeparators[] = {"\xEF\xBC\x8C", "\xE3\x80\x81"};
  std::vector<std::string> entries;
  std::string current;
  const auto finish = [&] {
    // Empty pieces are dropped, so "a, ,b" gives two entries. The clear is needed because a
    // moved-from string has unspecified contents.
    if (!current.empty()) entries.push_back(std::move(current));
    current.clear();
  };
  while (!text.empty()) {
    bool wide = false;
    for (std::string_view separator : kWideSeparators) {
      if (text.starts_with(separator)) {
        text.remove_prefix(separator.size());
        wide = true;
        break;
      }
    }
    if (wide) {
      finish();
      continue;
    }
    const char c = text.front();
    text.remove_prefix(1);
    if (c == ',' || isBlank(c)) finish();
    else current.push_back(c);
  }
  finish();
  return entries;
}

// Gives words that readSwitch accepts, so a shown value can be typed back.
std::string boolText(bool on) { return on ? "true" : "false"; }

// One of two words, in any letter case; `refusal` otherwise.
Reading<std::string> readChoice(std::string_view text, std::string_view first,
                                std::string_view second, std::string refusal) {
  // Only the typed word is lowered, so both choices must be passed in lower case.
  const std::string word = asciiLower(trimBlanks(text));
  if (word == first || word == second) return {word, {}};
  return {std::nullopt, std::move(refusal)};
}

}  // namespace

// One bad entry refuses the whole list, so a partly valid one is not stored. Whatever separators
// were typed, the result is joined with plain commas; order and duplicates are kept.
Reading<std::string> readDns(std::string_view text) {
  const std::vector<std::string> entries = splitEntries(text);
  if (entries.empty()) return {std::nullopt, translate("settings", "请至少填写一个 DNS 服务器")};
  std::string joined;
  for (const std::string& entry : entries) {
    if (!isIpAddress(entry))
      return {std::nullopt, fillArgs(translate("settings", "“%1” 不是有效的 IPv4 或 IPv6 地址"),
                                     {shownEntry(entry)})};
    if (!joined.empty()) joined += ',';
    joined += entry;
  }
  return {std::move(joined), {}};
}

Reading<int> readMtu(std::string_view text) {
  const std::string_view digits = trimBlanks(text);
  const std::string range =
      fillArgs(translate("settings", "MTU 必须在 %1 到 %2 之间"),
               {std::to_string(AppSettings::kMinMtu), std::to_string(AppSettings::kMaxMtu)});
  long long value = 0;
  // from_chars skips no leading blanks, hence the trim, and end shows where it stopped: "1400x"
  // leaves the x unread and is refused as not an integer.
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || end != digits.data() + digits.size() ||
      failure == std::errc::invalid_argument)
    return {std::nullopt, translate("settings", "MTU 必须是整数")};
  // A number too big for long long still has all its digits consumed, so it passes the check above
  // and is reported here as out of range. The limits 1280 and 1440 themselves are accepted.
  if (failure == std::errc::result_out_of_range || value < AppSettings::kMinMtu ||
      value > AppSettings::kMaxMtu)
    return {std::nullopt, range};
  return {static_cast<int>(value), {}};
}

Reading<bool> readSwitch(std::string_view text) {
  const std::string word = asciiLower(trimBlanks(text));
  if (word == "true" || word == "on" || word == "1") return {true, {}};
  if (word == "false" || word == "off" || word == "0") return {false, {}};
  return {std::nullopt, translate("settings", "开关只能填写 true、false、on、off、1 或 0")};
}

Reading<std::string> readConnectMode(std::string_view text) {
  return readChoice(text, "tun", "proxy", translate("settings", "连接模式只能填写 tun 或 proxy"));
}

Reading<std::string> readLatencyMode(std::string_view text) {
  return readChoice(text, "real", "tcp", translate("settings", "测速方式只能填写 real 或 tcp"));
}

Reading<std::string> readLatencyTestUrl(std::string_view text) {
  // Only the outer blanks go; letter case is kept, since the path of a web address may depend on
  // it.
  const std::string_view address = trimBlanks(text);
  if (!web_address::isHttpAddress(address))
    return {std::nullopt, translate("settings", "测速地址必须是以 http:// 或 https:// 开头的网址")};
  return {std::string(address), {}};
}

Reading<std::string> readLanguage(std::string_view text) {
  const std::string word = asciiLower(trimBlanks(text));
  if (word == "system" || word == "zh" || word == "en") return {word, {}};
  return {std::nullopt, translate("settings", "语言只能填写 system、zh 或 en")};
}

// Going through the enum and back turns an unknown stored text into a known id: "fr" gives
// "system". The view refers to a string literal, so it may outlive the settings.
std::string_view languageOf(const AppSettings& settings) {
  return id(appLanguageFromId(settings.language));
}

std::string_view connectModeOf(const AppSettings& settings) {
  return id(connectModeFromId(settings.connectMode));
}

std::string_view latencyModeOf(const AppSettings& settings) {
  return id(latencyModeFromId(settings.latencyMode));
}

// Shows the servers that parseDnsServers finds, not the stored text itself; when it finds none the
// result is empty.
std::string dnsForDisplay(std::string_view stored) {
  std::string shown;
  for (const std::string& server : parseDnsServers(stored)) {
    if (!shown.empty()) shown += ", ";
    shown += server;
  }
  return shown;
}

// With no default label a compiler can warn about a Key that is not handled; the final return
// serves latencyTestUrl. Names must stay distinct, because keyFromName takes the first match.
std::string_view name(Key key) {
  switch (key) {
    case Key::dns: return "dns";
    case Key::mtu: return "mtu";
    case Key::bypassLan: return "bypass-lan";
    case Key::bypassChina: return "bypass-china";
    case Key::connectMode: return "connect-mode";
    case Key::latencyMode: return "latency-mode";
    case Key::notifications: return "notifications";
    case Key::language: return "language";
    case Key::latencyTestUrl: break;
  }
  return "latency-test-url";
}

// The match is exact, including letter case. A key missing from kKeys cannot be found here even if
// name has a word for it.
std::optional<Key> keyFromName(std::string_view text) {
  for (Key key : kKeys)
    if (name(key) == text) return key;
  return std::nullopt;
}

std::string unknownKeyText(std::string_view text) {
  // The separator is translated too, so each language can list items in its own way.
  const std::string separator = translate("settings", "、");
  std::string known;
  for (Key key : kKeys) {
    if (!known.empty()) known += separator;
    known += name(key);
  }
  // The typed text goes in as an argument, not as part of the pattern, so a "%2" in it stays as
  // typed.
  return fillArgs(translate("settings", "未知的设置项: %1（可用: %2）"), {text, known});
}

// The three word choices are shown as the id they resolve to, while dns and the test address
// appear exactly as stored.
std::string valueText(const AppSettings& settings, Key key) {
  switch (key) {
    case Key::dns: return settings.dns;
    case Key::mtu: return std::to_string(settings.mtu);
    case Key::bypassLan: return boolText(settings.bypassLan);
    case Key::bypassChina: return boolText(settings.bypassChina);
    case Key::connectMode: return std::string(connectModeOf(settings));
    case Key::latencyMode: return std::string(latencyModeOf(settings));
    case Key::notifications: return boolText(settings.notifications);
    case Key::language: return std::string(languageOf(settings));
    case Key::latencyTestUrl: break;
  }
  return settings.latencyTestUrl;
}

// Changes at most the one field that belongs to key; after a refusal that field keeps its old
// value.
std::string apply(AppSettings& settings, Key key, std::string_view text) {
  // The text-valued keys share one shape: read, then store into their field.
  const auto store = [&](Reading<std::string> reading, std::string& field) {
    if (reading.value) field = std::move(*reading.value);
    return reading.error;
  };
  switch (key) {
    case Key::dns: return store(readDns(text), settings.dns);
    case Key::mtu: {
      const Reading<int> mtu = readMtu(text);
      if (mtu.value) settings.mtu = *mtu.value;
      return mtu.error;
    }
    case Key::connectMode: return store(readConnectMode(text), settings.connectMode);
    case Key::latencyMode: return store(readLatencyMode(text), settings.latencyMode);
    case Key::latencyTestUrl: return store(readLatencyTestUrl(text), settings.latencyTestUrl);
    case Key::language: return store(readLanguage(text), settings.language);
    case Key::bypassLan:
    case Key::bypassChina:
    case Key::notifications: break;
  }
  const Reading<bool> on = readSwitch(text);
  // The other keys have returned by now, so the last branch means notifications. A new switch key
  // needs its own branch here, or it would overwrite that field.
  bool& field = key == Key::bypassLan     ? settings.bypassLan
                : key == Key::bypassChina ? settings.bypassChina
                                          : settings.notifications;
  if (on.value) field = *on.value;
  return on.error;
}

// Compares just the fields listed here, so a change to language, notifications or the latency
// settings leaves two records equal. Connect modes are compared by the id they resolve to, so two
// stored texts for the same mode match; dns is compared as text, so the same servers in another
// order count as different.
bool sameConnection(const AppSettings& a, const AppSettings& b) {
  return a.dns == b.dns && a.mtu == b.mtu && a.bypassLan == b.bypassLan &&
         a.bypassChina == b.bypassChina && connectModeOf(a) == connectModeOf(b) &&
         a.vpnProtocolFamily == b.vpnProtocolFamily;
}

}  // namespace korvanta::app::connection_settings
