// settings: the connection settings in the local store, listed, read one at a time or
// changed with the settings screen's own checks.
#include <iostream>
#include <string>

#include "app/base/core/failure_texts.h"
#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"
#include "app/base/models/connection_settings.h"
#include "app/base/storage/local_storage.h"
#include "cli/cli_io.h"
#include "cli/commands.h"

namespace korvanta::cli {
namespace {

namespace connection = app::connection_settings;

// Called inside the try blocks of both commands, so an exception from init() is reported like one
// from loading.
app::LocalStorage& openStorage() {
  app::LocalStorage& storage = app::LocalStorage::instance();
  storage.init();
  return storage;
}

void printSetting(const app::AppSettings& settings, connection::Key key) {
  std::cout << connection::name(key) << " = " << connection::valueText(settings, key) << "\n";
}

}  // namespace

// With a key it prints the bare value, which a script can take as it is; without one it prints a
// "name = value" line for each entry of kKeys.
int runSettingsGet(const std::optional<std::string>& key) {
  std::optional<connection::Key> chosen;
  if (key) {
    // The name is checked before the storage is opened, so a mistyped key gives kBadUsage without
    // touching the store.
    chosen = connection::keyFromName(*key);
    if (!chosen) {
      std::cerr << connection::unknownKeyText(*key) << "\n";
      return kBadUsage;
    }
  }
  try {
    const app::AppSettings settings = openStorage().loadSettings();
    if (chosen) {
      std::cout << connection::valueText(settings, *chosen) << "\n";
      return kOk;
    }
    for (connection::Key each : connection::kKeys) printSetting(settings, each);
  } catch (const std::exception& e) {
    std::cerr << app::fillArgs(app::translate("cli", "错误: %1"), {e.what()}) << "\n";
    return kNothingUsable;
  }
  return kOk;
}

int runSettingsSet(const std::string& key, const std::string& value) {
  const std::optional<connection::Key> chosen = connection::keyFromName(key);
  if (!chosen) {
    std::cerr << connection::unknownKeyText(key) << "\n";
    return kBadUsage;
  }
  try {
    app::LocalStorage& storage = openStorage();
    app::AppSettings settings = storage.loadSettings();
    // apply() changes the local settings and returns the reason for a refusal, empty when the
    // value was accepted. A refused value returns before saveSettings(), so the stored settings
    // stay as they were.
    const std::string refusal = connection::apply(settings, *chosen, value);
    if (!refusal.empty()) {
      std::cerr << refusal << "\n";
      return kNothingUsable;
    }
    storage.saveSettings(settings);
    // Flushed before the success message, so an exception from saving or flushing reaches the
    // catch without "saved" having been printed.
    storage.flush();
    std::cout << app::translate("cli", "已保存: ");
    // Printed from the changed settings, so it shows the value as apply() left it and not the
    // argument as typed.
    printSetting(settings, *chosen);
  } catch (const std::exception&) {
    std::cerr << app::failureText(std::current_exception(), app::failure_texts::kSaveSettings)
              << "\n";
    return kNothingUsable;
  }
  return kOk;
}

}  // namespace korvanta::cli
