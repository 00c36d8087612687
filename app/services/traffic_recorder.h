#pragma once
// Adds each finished connection to the traffic history and the per-node totals: the last
// figures seen while connected are recorded once, when the status leaves `connected`.
#include <QObject>
#include <optional>

#include "app/base/models/traffic_accounting.h"
#include "app/base/vpn/vpn_state.h"
#include "app/state/traffic_notifiers.h"

namespace korvanta::app {

class VpnManager;

class TrafficRecorder : public QObject {
  Q_OBJECT

 public:
  // All three must outlive the recorder.
  TrafficRecorder(VpnManager& manager, TrafficNotifier& history, ServerTrafficNotifier& totals,
                  QObject* parent = nullptr);

  // Feeds one published state; public so the rule can be exercised without a host.
  void onState(const VpnState& state);

 private:
  TrafficNotifier& history_;
  ServerTrafficNotifier& totals_;
  std::optional<ConnectionTraffic> current_;
};

}  // namespace korvanta::app
