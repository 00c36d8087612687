#pragma once
// The language of the window and the CLI, as the settings store and the CLI name it.
#include <string_view>

namespace korvanta::app {

// system: English where the system asks for a language other than Chinese, Chinese
// otherwise (also under the C locale, which asks for none). zh and en: that language.
enum class AppLanguage { system, zh, en };

constexpr std::string_view id(AppLanguage language) {
  switch (language) {
    case AppLanguage::zh: return "zh";
    case AppLanguage::en: return "en";
    case AppLanguage::system: break;
  }
  return "system";
}

// "zh" and "en" are those languages; anything else follows the system.
constexpr AppLanguage appLanguageFromId(std::string_view text) {
  if (text == "zh") return AppLanguage::zh;
  if (text == "en") return AppLanguage::en;
  return AppLanguage::system;
}

// What the system asks for decides `system`: `systemLanguage` is its ISO 639 code ("zh",
// "en", "de", …), empty or "C" for none. Never returns system.
constexpr AppLanguage effectiveLanguage(AppLanguage chosen, std::string_view systemLanguage) {
  if (chosen != AppLanguage::system) return chosen;
  if (systemLanguage.empty() || systemLanguage == "C" || systemLanguage == "zh") return AppLanguage::zh;
  return AppLanguage::en;
}

}  // namespace korvanta::app
