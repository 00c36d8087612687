/*
 * Converts the settings record to and from its stored JSON object and makes changed copies of it.
 * Loading takes each missing key from a default record, so an object with fewer keys still loads.
 * A field left out of toMap or fromMap would therefore silently return to its default on the next
 * load. Text choices such as themeMode and connectMode are kept as stored, without a check of
 * their content.
 */
#include "app/base/models/app_settings.h"

#include <algorithm>
#include <cctype>

#include "app/base/models/record_fields.h"

namespace korvanta::app {
namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF.
std::string asciiLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Tests whether each optional is set, not what it holds, so a change to false or to an empty
// string is applied too. locale, logEnabled and logRetentionDays have no entry in Changes and are
// carried over from this record.
AppSettings AppSettings::copyWith(const Changes& changes) const {
  AppSettings copy = *this;
  // Assigned without unwrapping because the field is an optional as well. An unset change means
  // keep, so the id can be replaced here but not reset to none.
  if (changes.selectedServerId) copy.selectedServerId = changes.selectedServerId;
  if (changes.themeMode) copy.themeMode = *changes.themeMode;
  if (changes.startOnBoot) copy.startOnBoot = *changes.startOnBoot;
  if (changes.autoConnect) copy.autoConnect = *changes.autoConnect;
  if (changes.bypassLan) copy.bypassLan = *changes.bypassLan;
  if (changes.mtu) copy.mtu = *changes.mtu;
  if (changes.dns) copy.dns = *changes.dns;
  if (changes.bypassChina) copy.bypassChina = *changes.bypassChina;
  if (changes.vpnProtocolFamily) copy.vpnProtocolFamily = *changes.vpnProtocolFamily;
  if (changes.latencyMode) copy.latencyMode = *changes.latencyMode;
  if (changes.latencyTestUrl) copy.latencyTestUrl = *changes.latencyTestUrl;
  if (changes.connectMode) copy.connectMode = *changes.connectMode;
  if (changes.notifications) copy.notifications = *changes.notifications;
  if (changes.language) copy.language = *changes.language;
  return copy;
}

// mtu is written as it stands, so a value outside the range comes back different: 1500 is stored
// as 1500 and loads as 1440.
Json AppSettings::toMap() const {
  return Json{{"selectedServerId", record::orNull(selectedServerId)},
              {"themeMode", themeMode},
              {"locale", record::orNull(locale)},
              {"startOnBoot", startOnBoot},
              {"autoConnect", autoConnect},
              {"bypassLan", bypassLan},
              {"mtu", mtu},
              {"dns", dns},
              {"bypassChina", bypassChina},
              {"logEnabled", logEnabled},
              {"logRetentionDays", logRetentionDays},
              {"vpnProtocolFamily", std::string(id(vpnProtocolFamily))},
              {"latencyMode", latencyMode},
              {"latencyTestUrl", latencyTestUrl},
              {"connectMode", connectMode},
              {"notifications", notifications},
              {"language", language}};
}

// Reads every field through Fields, so one value of the wrong type fails the whole load. Numbers
// out of range are corrected only for mtu: 9000 loads as 1440 and 100 as 1280.
AppSettings AppSettings::fromMap(const Json& map) {
  const record::Fields fields(map, "AppSettings");
  // Kept apart from the record being filled, so the fallbacks come from the struct's own
  // initialisers and need no second list here.
  const AppSettings defaults;
  AppSettings settings;
  settings.selectedServerId = fields.optionalString("selectedServerId");
  settings.themeMode = fields.optionalString("themeMode").value_or(defaults.themeMode);
  settings.locale = fields.optionalString("locale");
  settings.startOnBoot = fields.optionalBool("startOnBoot", defaults.startOnBoot);
  settings.autoConnect = fields.optionalBool("autoConnect", defaults.autoConnect);
  settings.bypassLan = fields.optionalBool("bypassLan", defaults.bypassLan);
  // Clamp before narrowing so any stored integer, however large, lands in range.
  settings.mtu = static_cast<int>(
      std::clamp<std::int64_t>(fields.optionalInteger("mtu").value_or(defaults.mtu), kMinMtu, kMaxMtu));
  settings.dns = fields.optionalString("dns").value_or(defaults.dns);
  settings.bypassChina = fields.optionalBool("bypassChina", defaults.bypassChina);
  settings.logEnabled = fields.optionalBool("logEnabled", defaults.logEnabled);
  settings.logRetentionDays = fields.optionalInt("logRetentionDays", defaults.logRetentionDays);
  // A missing key takes the app default; a null or unknown value is the xray family.
  if (map.contains("vpnProtocolFamily")) {
    const std::optional<std::string> family = fields.optionalString("vpnProtocolFamily");
    // Lower-casing makes the match ignore ASCII letter case; null turns into an empty string and
    // takes the same route as an unknown name.
    settings.vpnProtocolFamily = vpnProtocolFamilyFromString(asciiLower(family.value_or("")));
  } else {
    settings.vpnProtocolFamily = AppConstants::kDefaultVpnProtocolFamily;
  }
  settings.latencyMode = fields.optionalString("latencyMode").value_or(defaults.latencyMode);
  settings.latencyTestUrl =
      fields.optionalString("latencyTestUrl").value_or(defaults.latencyTestUrl);
  settings.connectMode = fields.optionalString("connectMode").value_or(defaults.connectMode);
  settings.notifications = fields.optionalBool("notifications", defaults.notifications);
  settings.language = fields.optionalString("language").value_or(defaults.language);
  return settings;
}

}  // namespace korvanta::app
