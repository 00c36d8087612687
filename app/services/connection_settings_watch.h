#pragma once
// Whether the settings a connect reads have changed since the current connection started.
// A connection keeps what it was built with, so a change waits for the next connect; the
// screens say so while that is the case.
#include <QObject>
#include <optional>

#include "app/base/models/app_settings.h"
#include "app/base/vpn/vpn_state.h"

namespace korvanta::app {

class SettingsNotifier;
class VpnManager;

class ConnectionSettingsWatch : public QObject {
  Q_OBJECT

 public:
  // Both must outlive the watch. Made while a connection is up, it takes the settings of
  // that moment as the ones the connection was built with.
  ConnectionSettingsWatch(VpnManager& manager, SettingsNotifier& settings,
                          QObject* parent = nullptr);

  // A connection is starting or holds the tunnel.
  bool connectionActive() const { return isActive(status_); }
  // connectionActive, and a setting a connect reads differs from when it started.
  bool settingsChangedSinceConnect() const;

  // Feeds one published state; public so the rule can be exercised without a host.
  void onState(const VpnState& state);

 signals:
  void changed();

 private:
  struct Status {
    VpnStatus status = VpnStatus::disconnected;
    bool holdsTunnel = false;  // an error after the connection was up
  };
  static bool isActive(const Status& status);

  SettingsNotifier& settings_;
  Status status_;
  // What the current connection was built with; none while nothing is connected.
  std::optional<AppSettings> builtWith_;
};

}  // namespace korvanta::app
