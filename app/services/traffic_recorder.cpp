/*
 * Holds the latest figures of the running connection and hands them to both notifiers when it
 * ends. Each connected state overwrites the one before: bytesIn of 100, 250 and 400 record 400,
 * not 750.
 */
#include "app/services/traffic_recorder.h"

#include <QDebug>
#include <chrono>

#include "app/vpn/vpn_manager.h"

namespace korvanta::app {

TrafficRecorder::TrafficRecorder(VpnManager& manager, TrafficNotifier& history,
                                 ServerTrafficNotifier& totals, QObject* parent)
    : QObject(parent), history_(history), totals_(totals) {
  connect(&manager, &VpnManager::stateChanged, this, &TrafficRecorder::onState);
}

void TrafficRecorder::onState(const VpnState& state) {
  if (state.status() == VpnStatus::connected) {
    if (!current_) current_.emplace();
    current_->serverId = state.serverId().value_or("");
    current_->serverRemark = state.serverName().value_or("");
    current_->bytesIn = state.bytesIn();
    current_->bytesOut = state.bytesOut();
    return;
  }
  // A connect that failed before `connected` never filled current_ and leaves no entry.
  if (!current_) return;
  ConnectionTraffic finished = std::move(*current_);
  // Emptied before recording, so the next state finds nothing to record again, even after a
  // failure.
  current_.reset();
  finished.endedAt = fromEpochMs(toEpochMs(std::chrono::system_clock::now()));  // as stored
  // A storage failure must not break the connection's state handling.
  try {
    history_.record(finished);
    totals_.record(finished);
  } catch (const std::exception& e) {
    qWarning().noquote() << "traffic not recorded:" << QString::fromUtf8(e.what());
  }
}

}  // namespace korvanta::app
