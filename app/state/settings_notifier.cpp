/*
 * Each setter derives a new record, lets publish store and signal it, then saves the record from
 * state_ rather than from its argument, so a change that a directly connected listener makes
 * meanwhile is saved too.
 */
#include "app/state/settings_notifier.h"

#include <utility>

namespace korvanta::app {

SettingsNotifier::SettingsNotifier(LocalStorage& storage, QObject* parent)
    : QObject(parent), storage_(storage), state_(storage.loadSettings()) {}

void SettingsNotifier::publish(AppSettings settings) {
  state_ = std::move(settings);
  emit stateChanged();
}

void SettingsNotifier::update(const AppSettings& settings) {
  publish(settings);
  storage_.saveSettings(state_);
}

void SettingsNotifier::setTheme(const std::string& mode) {
  publish(state_.copyWith({.themeMode = mode}));
  storage_.setThemeMode(mode);
  storage_.saveSettings(state_);
}

void SettingsNotifier::selectServer(const std::string& id) {
  publish(state_.copyWith({.selectedServerId = id}));
  storage_.setSelectedServerId(id);
  storage_.saveSettings(state_);
}

}  // namespace korvanta::app
