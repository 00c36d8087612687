#pragma once
// The in-memory list of stored nodes that screens watch: reloads, deletions, the stored
// selection, latency measurement and the choice of the fastest node.
#include <QCoroTask>
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/models/server_node.h"
#include "app/base/nodes/latency_mode.h"
#include "app/base/storage/local_storage.h"

namespace korvanta::app {

class ServerListNotifier : public QObject {
  Q_OBJECT

 public:
  // How many measurements pingAll keeps in flight at once.
  static constexpr int kDefaultPingConcurrency = 32;

  // One latency measurement; the default is measureLatency (latency_probe.h) with its
  // default time-outs. A measurement that throws counts as -1 in pingAll.
  using LatencyMeasure = std::function<QCoro::Task<int>(ServerNode)>;
  // Measurements through the nodes themselves (real mode), one figure per node in order;
  // `testUrl` is the page fetched through each. None is set until a core is known.
  using RealLatencyMeasure =
      std::function<QCoro::Task<std::vector<int>>(std::vector<ServerNode>, std::string testUrl)>;

  explicit ServerListNotifier(LocalStorage& storage, QObject* parent = nullptr);

  const std::vector<ServerNode>& state() const { return state_; }

  void refresh();
  QCoro::Task<> remove(std::string id);
  // Stores the id as the selection (selected-server key and settings record); the list
  // and the settings holder are unchanged.
  void select(const std::string& id);
  // The stored mode, or tcp when no real measurement is set.
  LatencyMode latencyMode() const;
  bool realLatencyAvailable() const { return static_cast<bool>(realMeasure_); }

  // Measures every node of the current list and publishes each figure on the node it
  // measured, in the list as it is by then (a node removed meanwhile is skipped). Not
  // stored. TCP measurements run at most pingConcurrency() at once; in real mode the
  // OpenVPN nodes are measured by TCP and the others through the real measurement (tcp
  // when none is set). Without a mode: latencyMode().
  QCoro::Task<> pingAll();
  QCoro::Task<> pingAll(LatencyMode mode);
  QCoro::Task<> updateLatency(std::string id, int latencyMs);
  // pingAll, then selects and returns the fastest measured node; none when no node
  // could be reached.
  QCoro::Task<std::optional<ServerNode>> selectFastest();
  QCoro::Task<int> pingServer(ServerNode node);
  QCoro::Task<int> pingServer(ServerNode node, LatencyMode mode);

  int pingConcurrency() const { return pingConcurrency_; }
  // At least one.
  void setPingConcurrency(int limit);
  void setLatencyMeasure(LatencyMeasure measure);
  // An empty one makes real mode unavailable.
  void setRealLatencyMeasure(RealLatencyMeasure measure);

 signals:
  void stateChanged();

 private:
  void publish(std::vector<ServerNode> nodes);

  LocalStorage& storage_;
  std::vector<ServerNode> state_;
  int pingConcurrency_ = kDefaultPingConcurrency;
  LatencyMeasure measure_;
  RealLatencyMeasure realMeasure_;
};

}  // namespace korvanta::app
