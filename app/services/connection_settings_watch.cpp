/*
 * Keeps a copy of the settings from the start of each connection and compares it with the current
 * ones on demand. onState takes the copy when the connection becomes active and drops it when that
 * ends. changed goes out on each settings signal as well as on each start or end, so listeners
 * must ask again what holds.
 */
#include "app/services/connection_settings_watch.h"

#include "app/base/models/connection_settings.h"
#include "app/state/settings_notifier.h"
#include "app/vpn/vpn_manager.h"

namespace korvanta::app {

ConnectionSettingsWatch::ConnectionSettingsWatch(VpnManager& manager, SettingsNotifier& settings,
                                                 QObject* parent)
    : QObject(parent), settings_(settings) {
  connect(&manager, &VpnManager::stateChanged, this, &ConnectionSettingsWatch::onState);
  connect(&settings, &SettingsNotifier::stateChanged, this, &ConnectionSettingsWatch::changed);
  onState(manager.state());
}

bool ConnectionSettingsWatch::isActive(const Status& status) {
  return status.status == VpnStatus::connecting || status.status == VpnStatus::connected ||
         (status.status == VpnStatus::error && status.holdsTunnel);
}

bool ConnectionSettingsWatch::settingsChangedSinceConnect() const {
  return connectionActive() && builtWith_ &&
         !connection_settings::sameConnection(*builtWith_, settings_.state());
}

void ConnectionSettingsWatch::onState(const VpnState& state) {
  // Read before status_ is overwritten. From connecting to connected both values are true, so the
  // copy stays and no signal is sent.
  const bool wasActive = connectionActive();
  status_ = {state.status(), state.connectedSince().has_value()};
  const bool active = connectionActive();
  // A connect reads the settings just before it publishes `connecting`.
  if (active && (!wasActive || !builtWith_)) builtWith_ = settings_.state();
  if (!active) builtWith_.reset();
  if (active != wasActive) emit changed();
}

}  // namespace korvanta::app
