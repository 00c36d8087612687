/*
 * Picks the language of the command line's texts before any app state exists. The constructor
 * resolves the stored choice and, for English, installs a lookup backed by its own translator; the
 * destructor puts the former lookup back.
 */
#include "cli/cli_language.h"

#include <fstream>
#include <sstream>

#include "app/base/core/json.h"
#include "app/base/models/app_language.h"
#include "app/base/storage/preferences_store.h"
#include "app/services/app_translator.h"

namespace korvanta::cli {

std::string storedLanguage() {
  std::ifstream file(app::PreferencesStore::defaultPath(), std::ios::binary);
  if (!file) return "system";
  std::stringstream text;
  text << file.rdbuf();
  try {
    const app::Json store = app::Json::parse(text.str());
    // The settings are JSON text held as a string inside the outer JSON, hence the second parse.
    const app::Json settings = app::Json::parse(store.at("settings").get<std::string>());
    return settings.value("language", std::string("system"));
  } catch (const std::exception&) {
    return "system";  // the store reports a damaged file when a command opens it
  }
}

CliLanguage::CliLanguage() {
  const app::AppLanguage shown = app::shownLanguage(app::appLanguageFromId(storedLanguage()));
  if (shown != app::AppLanguage::en || !app::loadEnglishTexts(english_)) return;
  active_ = true;
  // The lookup captures this object, so it must be removed before english_ is destroyed; the
  // destructor body does that before members go.
  previous_ = app::setTranslationLookup([this](const char* context, const char* text) {
    const QString found = english_.translate(context, text);
    return found.isEmpty() ? std::string(text) : found.toStdString();
  });
}

CliLanguage::~CliLanguage() {
  if (active_) app::setTranslationLookup(std::move(previous_));
}

}  // namespace korvanta::cli
